// ELF reader: section headers, .dynsym with its string table, and the DT_NEEDED entries.
#include "elf_reader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace elf {

namespace {

constexpr uint32_t SHT_DYNAMIC = 6;
constexpr uint32_t SHT_DYNSYM = 11;
constexpr uint64_t DT_NULL = 0;
constexpr uint64_t DT_NEEDED = 1;

// Bounds-checked reads of the file's bytes in the file's byte order.
class image {
public:
    image(std::vector<unsigned char> bytes, const std::string& path)
        : bytes_(std::move(bytes)), path_(path) {}

    // Little-endian until this is called. Single bytes read the same either way, so the
    // identification bytes can be read first, but the call must come before any wider read.
    void set_order(bool big_endian) { big_endian_ = big_endian; }
    size_t size() const { return bytes_.size(); }

    // The offset is compared with the size before the subtraction, so neither side can wrap, even
    // for an offset near the 64-bit limit; offset + width could.
    uint64_t read(uint64_t offset, int width) const {
        if (offset > bytes_.size() || bytes_.size() - offset < static_cast<uint64_t>(width))
            fail("a table lies outside the file");
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            // The most significant byte is taken first: bytes 01 02 give 0x0102 in big-endian
            // order and 0x0201 in little-endian order.
            int index = big_endian_ ? i : width - 1 - i;
            value = value << 8 | bytes_[offset + index];
        }
        return value;
    }
    uint8_t u8(uint64_t offset) const { return static_cast<uint8_t>(read(offset, 1)); }
    uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(read(offset, 2)); }
    uint32_t u32(uint64_t offset) const { return static_cast<uint32_t>(read(offset, 4)); }
    uint64_t u64(uint64_t offset) const { return read(offset, 8); }

    // The NUL-terminated text at `offset` of the string table [table, table + size).
    std::string text(uint64_t table, uint64_t size, uint64_t offset) const {
        if (offset >= size) fail("a name lies outside its string table");
        std::string out;
        // Stops at the end of the table, so a name cannot run on into the bytes behind it. Each
        // byte passes through u8, which fails if the table itself leaves the file.
        for (uint64_t at = table + offset; at < table + size; ++at) {
            char c = static_cast<char>(u8(at));
            if (c == '\0') return out;
            out += c;
        }
        fail("a name is not terminated");
    }

    // Being noreturn lets text() end in a call to it without a return value.
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error(path_ + ": " + why);
    }

private:
    std::vector<unsigned char> bytes_;
    std::string path_;
    bool big_endian_ = false;
};

struct section {
    uint32_t type;
    uint64_t offset, size, entsize;
    uint32_t link;
};

std::vector<section> sections(const image& file, bool wide) {
    uint64_t shoff = wide ? file.u64(0x28) : file.u32(0x20);
    uint16_t shentsize = file.u16(wide ? 0x3A : 0x2E);
    uint16_t shnum = file.u16(wide ? 0x3C : 0x30);
    if (shoff == 0 || shnum == 0) file.fail("no section headers");
    // The minimum covers the last field read below: 56 + 8 = 64 bytes, or 36 + 4 = 40. Larger
    // headers are accepted, since shentsize is the stride.
    if (shentsize < (wide ? 64 : 40)) file.fail("section headers too small");
    std::vector<section> out;
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t at = shoff + static_cast<uint64_t>(i) * shentsize;
        section s{};
        s.type = file.u32(at + 4);
        s.offset = wide ? file.u64(at + 24) : file.u32(at + 16);
        s.size = wide ? file.u64(at + 32) : file.u32(at + 20);
        s.link = file.u32(at + (wide ? 40 : 24));
        s.entsize = wide ? file.u64(at + 56) : file.u32(at + 36);
        out.push_back(s);
    }
    return out;
}

// Returns a reference into `all`, so the vector must outlive it and must not grow meanwhile.
const section& linked(const image& file, const std::vector<section>& all, const section& s) {
    if (s.link >= all.size()) file.fail("a section links to no string table");
    return all[s.link];
}

} // namespace

// Gives the first match, or null. The pointer refers into `symbols` and lasts only while that
// vector is unchanged.
const symbol* library::find(const std::string& name) const {
    for (const symbol& s : symbols)
        if (s.name == name) return &s;
    return nullptr;
}

library read_library(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    image file(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), path);
    // The size test comes first, so a very short file is reported as no ELF file instead of
    // failing in a read.
    if (file.size() < 0x34 || file.u8(0) != 0x7F || file.u8(1) != 'E' || file.u8(2) != 'L' ||
        file.u8(3) != 'F')
        file.fail("not an ELF file");
    library lib;
    uint8_t elf_class = file.u8(4), data = file.u8(5);
    if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2))
        file.fail("unknown ELF class or byte order");
    bool wide = elf_class == 2;
    lib.bits = wide ? 64 : 32;
    lib.big_endian = data == 2;
    // Must precede the machine field, the first value wider than one byte.
    file.set_order(lib.big_endian);
    lib.machine = file.u16(0x12);

    std::vector<section> all = sections(file, wide);
    for (const section& s : all) {
        if (s.type == SHT_DYNSYM) {
            const section& names = linked(file, all, s);
            uint64_t entry = wide ? 24 : 16;
            if (s.entsize != 0 && s.entsize < entry) file.fail("symbol entries too small");
            // An entry size of 0 falls back to the standard size; otherwise the loop would never
            // advance.
            uint64_t step = s.entsize != 0 ? s.entsize : entry;
            // Starts one step in to skip the null entry, and ignores an incomplete entry at the
            // end.
            for (uint64_t at = s.offset + step; at + entry <= s.offset + s.size; at += step) {
                symbol sym;
                uint32_t name = file.u32(at);
                uint8_t info = file.u8(at + (wide ? 4 : 12));
                uint8_t other = file.u8(at + (wide ? 5 : 13));
                uint16_t shndx = file.u16(at + (wide ? 6 : 14));
                sym.size = wide ? file.u64(at + 16) : file.u32(at + 8);
                sym.name = file.text(names.offset, names.size, name);
                // One byte holds both: 0x12 gives type 2 (function) and binding 1 (global).
                sym.type = info & 0xF;
                sym.binding = info >> 4;
                sym.visibility = other & 0x3;
                // Section index 0 marks a symbol that is only referenced here.
                sym.defined = shndx != 0;
                lib.symbols.push_back(sym);
            }
        } else if (s.type == SHT_DYNAMIC) {
            const section& names = linked(file, all, s);
            uint64_t entry = wide ? 16 : 8;
            for (uint64_t at = s.offset; at + entry <= s.offset + s.size; at += entry) {
                uint64_t tag = wide ? file.u64(at) : file.u32(at);
                uint64_t value = wide ? file.u64(at + 8) : file.u32(at + 4);
                // The null tag ends the list, even when the section has room for more entries.
                if (tag == DT_NULL) break;
                if (tag == DT_NEEDED)
                    lib.needed.push_back(file.text(names.offset, names.size, value));
            }
        }
    }
    return lib;
}

} // namespace elf
