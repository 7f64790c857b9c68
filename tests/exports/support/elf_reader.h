// A small reader of the dynamic section and dynamic symbol table of an ELF shared library,
// for 32- and 64-bit files of either byte order.
#ifndef ELF_READER_H
#define ELF_READER_H

#include <string>
#include <vector>

namespace elf {

enum symbol_type { TYPE_NOTYPE = 0, TYPE_OBJECT = 1, TYPE_FUNC = 2 };
enum symbol_binding { BIND_LOCAL = 0, BIND_GLOBAL = 1, BIND_WEAK = 2 };

struct symbol {
    std::string name;
    int type = 0;       // STT_*
    int binding = 0;    // STB_*
    int visibility = 0; // STV_*: 0 default
    bool defined = false;
    unsigned long long size = 0;
};

struct library {
    int bits = 0; // 32 or 64
    bool big_endian = false;
    int machine = 0;                 // e_machine
    std::vector<std::string> needed; // DT_NEEDED, in order
    std::vector<symbol> symbols;     // .dynsym without its null entry
    const symbol* find(const std::string& name) const;
};

// Reads the file at `path`; throws std::runtime_error when it is not a readable ELF file
// or its tables lie outside it.
library read_library(const std::string& path);

} // namespace elf

#endif
