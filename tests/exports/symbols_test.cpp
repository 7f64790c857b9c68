// What each plug-in exports and which libraries it names as needed, read from the built
// files: a missing symbol, a symbol under the wrong linkage, a symbol beyond the plug-in's
// interface (a test hook, the device's inner state) or a wrong NEEDED entry fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/elf_reader.h"

namespace {

enum kind { FUNC, OBJECT };

struct expected_symbol {
    const char* name; // plain, or the target's mangled name for C++ linkage
    kind what;
    unsigned long long camera_size = 0; // when not 0: st_size on the 32-bit camera ABI
};

struct symbol_case {
    const char* library;
    expected_symbol symbol;
};

// Plain names: the C entry points, the property store and the exported data.
// Mangled names: C++ linkage, Itanium ABI.  Every parameter type below mangles the same on
// both targets (`long` is 'l' whether it has 32 or 64 bits; no size_t or ptrdiff_t appears),
// so one spelling serves both.
const expected_symbol device_symbols[] = {
    {"DEV_Open", FUNC},
    {"DEV_Close", FUNC},
    {"DEV_Grab", FUNC},
    {"DEV_GrabAccumulate", FUNC},
    {"DEV_GrabSubtract", FUNC},
    {"DEV_GrabTimed", FUNC},
    {"DEV_GrabShadingCorrection", FUNC},
    {"DEV_ControlCaps", FUNC},
    {"DEV_InquireCaps", FUNC},
    {"DEV_Control", FUNC},
    {"DEV_Inquire", FUNC},
    {"DEV_GetInfoString", FUNC},
    {"DEV_GetCapsList", FUNC},
    {"DEV_InquireCapsList", FUNC},
    {"DEV_GetVersion", FUNC},
    {"DEV_HookEvent", FUNC},
    {"DEV_RegWndMessage", FUNC},
    {"DEV_IOControl", FUNC},
    {"DEV_AttachPalette", FUNC},
    {"DEV_LeaveNativeMode", FUNC},
    {"DEV_LiveDispScroll", FUNC},
    {"DEV_LiveDispZoom", FUNC},
    {"DEV_OpenDlgBox", FUNC},
    {"glob_dev", OBJECT, 736},
    {"kw_device__", OBJECT, 4},
    {"dev_props_list", OBJECT, 4}, // the settings list that dev_get_val and dev_set_val serve
    // property store
    {"prop_make_new_prop_list", FUNC},
    {"prop_free_prop_list", FUNC},
    {"prop_get_path", FUNC},
    {"prop_make_new_path", FUNC},
    {"prop_make_new_prop", FUNC},
    {"prop_free_prop", FUNC},
    {"prop_find_prop", FUNC},
    {"prop_get_iprop", FUNC},
    {"prop_get_fprop", FUNC},
    {"prop_get_sprop", FUNC},
    {"prop_set_iprop", FUNC},
    {"prop_set_fprop", FUNC},
    {"prop_set_sprop", FUNC},
    {"prop_write_to_file", FUNC},
    {"prop_read_from_file", FUNC},
    {"set_prop_str", FUNC},
    {"check_attribute", FUNC},
    {"check_data_type", FUNC},
    {"read_file", FUNC},
    {"write_file", FUNC},
    // C++ linkage
    {"_Z19DEV_EnterNativeModelPv", FUNC}, // DEV_EnterNativeMode(long, void*)
    {"_Z14dev_init_propsv", FUNC},        // dev_init_props()
    {"_Z15dev_init_i_propPcii13PELX_PROPS_IDlll",
     FUNC}, // (char*, int, int, PELX_PROPS_ID, long x3)
    {"_Z15dev_init_x_propPcii13PELX_PROPS_IDlll", FUNC},
    {"_Z15dev_init_f_propPcii13PELX_PROPS_IDddd", FUNC}, // (..., double x3)
    {"_Z15dev_init_s_propPcii13PELX_PROPS_IDS_", FUNC},  // (..., char*)
    {"_Z11dev_get_valiiPv", FUNC},                       // dev_get_val(int, int, void*)
    {"_Z11dev_set_valiiPKv", FUNC},                      // dev_set_val(int, int, const void*)
    {"_Z15dev_AllocUsrBufPlPhii", FUNC},                 // (long*, unsigned char*, int, int)
    {"_Z15dev_freeDevBufsv", FUNC},
    {"_Z8get_bufs10TImageSizei", FUNC}, // get_bufs(TImageSize, int)
    {"_Z8snap_wtoPlPhP10TImageSizei7timeval",
     FUNC}, // (long*, unsigned char*, TImageSize*, int, timeval)
    {"_Z8snap_w4iPlPhP10TImageSizeii", FUNC},
    {"_Z9snap_nw4ij", FUNC},       // snap_nw4i(unsigned int)
    {"_Z12get_capt_imgj", FUNC},   // get_capt_img(unsigned int)
    {"_Z5w4imgj7timevalRl", FUNC}, // w4img(unsigned int, timeval, long&)
    {"_Z13resetInitFlagv", FUNC},
    {"_Z12dev_load_imgPKcPPhPiS3_S3_", FUNC}, // (const char*, unsigned char**, int* x3)
    {"_Z10CopyStringPc", FUNC},
    {"_Z9CopyRange14DCTL_RANGETYPEPv", FUNC},
    {"_Z9FreeRange14DCTL_RANGETYPEPv", FUNC},
    {"_Z8FreeListP18DSTR_PROPERTY_LISTl", FUNC},
    {"_Z10FindInListP18DSTR_PROPERTY_LISTll", FUNC},
    {"_Z9init_propPP18DSTR_PROPERTY_LISTlPlPcS3_14DCTL_RANGETYPEiiii", FUNC},
    {"_Z17BuildListPreviousP18DSTR_PROPERTY_LISTllPlPS0_", FUNC},
    {"_Z9BuildListlP18DSTR_PROPERTY_LISTPlPS0_", FUNC},
};

const expected_symbol dummy_symbols[] = {
    {"DUMMY_Hello", FUNC},  {"DUMMY_Hello1", FUNC}, {"DUMMY_Hello2", FUNC},
    {"DUMMY_Hello3", FUNC}, {"DUMMY_Hello4", FUNC}, {"DUMMY_GetVersion", FUNC},
};

#define KW_STD_STRING "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"

const expected_symbol ean128_symbols[] = {
    {"new_server_interface", FUNC},
    {"delete_server_interface", FUNC},
    {"codeA", OBJECT, 103},
    {"codeB", OBJECT, 103},
    // Globals of namespace scope keep their plain names under C++ linkage, except those
    // whose type holds std::string: the library's ABI tag goes into their symbol.
    {"_Z5codeCB5cxx11", OBJECT}, // std::string codeC[103]
    {"_bar_thicknesses", OBJECT},
    {"_index", OBJECT, 4},
    {"yychar", OBJECT, 4},
    {"_Z6yylvalB5cxx11", OBJECT}, // std::string yylval
    {"yynerrs", OBJECT, 4},
    {"_Z7decodedB5cxx11", OBJECT}, // std::pair<std::string, std::string> decoded
    // NormalizeBarsEan128(const double*, std::vector<char>&, int, int)
    {"_Z19NormalizeBarsEan128PKdRSt6vectorIcSaIcEEii", FUNC},
    {"_Z27CheckMeanEan128ModuleWidthsPKdi", FUNC}, // (const double*, int)
    // bk1dNormalizeBars(const std::vector<double>&, std::vector<char>&, double&, int x5)
    {"_Z17bk1dNormalizeBarsRKSt6vectorIdSaIdEERS_IcSaIcEERdiiiii", FUNC},
    {"_Z11setup_lexerRKSt6vectorIcSaIcEE", FUNC}, // setup_lexer(const std::vector<char>&)
    {"_Z5yylexv", FUNC},
    {"_Z7yyerrorPKc", FUNC}, // yyerror(const char*)
    {"_Z7yyparsev", FUNC},
    {"_Z6decodeRK" KW_STD_STRING, FUNC}, // decode(const std::string&)
    // do_checksum(std::string, std::string&, BK1D_CHECKSUMFLAGS)
    {"_Z11do_checksum" KW_STD_STRING "RS4_18BK1D_CHECKSUMFLAGS", FUNC},
    {"_Z16bk1dldResetClockv", FUNC},
    {"_Z14bk1dldGetClockv", FUNC},
};

void PrintTo(const symbol_case& c, std::ostream* out) {
    *out << c.symbol.name;
}

template <size_t N>
std::vector<symbol_case> cases(const char* library, const expected_symbol (&symbols)[N]) {
    std::vector<symbol_case> out;
    for (const expected_symbol& s : symbols) out.push_back({library, s});
    return out;
}

const elf::library& load(const std::string& path) {
    static std::map<std::string, elf::library> read;
    auto found = read.find(path);
    if (found == read.end()) found = read.emplace(path, elf::read_library(path)).first;
    return found->second;
}

// The identifier inside a mangled function name: "_Z5yylexv" gives "yylex".
std::string bare_name(const std::string& mangled) {
    size_t at = 2, length = 0;
    while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9')
        length = length * 10 + (mangled[at++] - '0');
    return mangled.substr(at, length);
}

class ExportTest : public ::testing::TestWithParam<symbol_case> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExportTest);

TEST_P(ExportTest, IsExportedUnderItsSymbol) {
    const symbol_case& c = GetParam();
    const elf::library& lib = load(c.library);
    const elf::symbol* found = lib.find(c.symbol.name);
    ASSERT_NE(found, nullptr) << c.symbol.name << " is not exported by " << c.library;
    EXPECT_TRUE(found->defined) << "only referenced, not defined";
    EXPECT_TRUE(found->binding == elf::BIND_GLOBAL || found->binding == elf::BIND_WEAK);
    EXPECT_EQ(found->visibility, 0) << "not default visibility";
    EXPECT_EQ(found->type, c.symbol.what == FUNC ? elf::TYPE_FUNC : elf::TYPE_OBJECT);
    if (c.symbol.camera_size != 0 && lib.bits == 32) {
        EXPECT_EQ(found->size, c.symbol.camera_size) << "size on the camera";
    }
    std::string name = c.symbol.name;
    if (name.compare(0, 2, "_Z") == 0) {
        std::string bare = bare_name(name);
        EXPECT_EQ(lib.find(bare), nullptr) << bare << " is exported with C linkage as well";
    }
}

std::string param_name(const ::testing::TestParamInfo<symbol_case>& info) {
    return info.param.symbol.name;
}

#ifdef KW_LIB_KW_DEVICE
INSTANTIATE_TEST_SUITE_P(kw_device, ExportTest,
                         ::testing::ValuesIn(cases(KW_LIB_KW_DEVICE, device_symbols)), param_name);
#endif
#ifdef KW_LIB_KW_DUMMY
INSTANTIATE_TEST_SUITE_P(kw_dummy, ExportTest,
                         ::testing::ValuesIn(cases(KW_LIB_KW_DUMMY, dummy_symbols)), param_name);
#endif
#ifdef KW_LIB_BK1D_EAN128
INSTANTIATE_TEST_SUITE_P(bk1d_ean128, ExportTest,
                         ::testing::ValuesIn(cases(KW_LIB_BK1D_EAN128, ean128_symbols)),
                         param_name);
#endif

// Nothing but the interface: every symbol a plug-in defines in its dynamic symbol table is one
// of the list above, or one that the toolchain itself puts into every shared library (the
// start and end marks of its sections, the init and fini entries, the PowerPC small-data
// bases).  The device and the sample plug-in export no C++ class, so no typeinfo or vtable
// belongs to them either.
struct contract_case {
    const char* label;
    const char* library;
    std::vector<std::string> symbols;
};

void PrintTo(const contract_case& c, std::ostream* out) {
    *out << c.library;
}

bool toolchain_symbol(const std::string& name) {
    static const char* const marks[] = {"_init",       "_fini",      "__bss_start", "_edata",
                                        "_end",        "__end",      "_etext",      "_SDA_BASE_",
                                        "_SDA2_BASE_", "__bss_end__"};
    for (const char* mark : marks)
        if (name == mark) return true;
    return false;
}

class ContractTest : public ::testing::TestWithParam<contract_case> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ContractTest);

TEST_P(ContractTest, ExportsNothingElse) {
    const contract_case& c = GetParam();
    const elf::library& lib = load(c.library);
    for (const elf::symbol& s : lib.symbols) {
        if (!s.defined || s.binding == elf::BIND_LOCAL || toolchain_symbol(s.name)) continue;
        bool listed = false;
        for (const std::string& name : c.symbols) listed = listed || name == s.name;
        EXPECT_TRUE(listed) << s.name << " is exported by " << c.label
                            << " but is not part of its interface";
    }
}

template <size_t N>
std::vector<std::string> names_of(const expected_symbol (&symbols)[N]) {
    std::vector<std::string> out;
    for (const expected_symbol& s : symbols) out.push_back(s.name);
    return out;
}

std::vector<contract_case> built_contract_cases() {
    std::vector<contract_case> out;
#ifdef KW_LIB_KW_DEVICE
    out.push_back({"kw_device", KW_LIB_KW_DEVICE, names_of(device_symbols)});
#endif
#ifdef KW_LIB_KW_DUMMY
    out.push_back({"kw_dummy", KW_LIB_KW_DUMMY, names_of(dummy_symbols)});
#endif
    return out;
}

INSTANTIATE_TEST_SUITE_P(Plugins, ContractTest, ::testing::ValuesIn(built_contract_cases()),
                         [](const ::testing::TestParamInfo<contract_case>& info) {
                             return std::string(info.param.label);
                         });

// The host's libraries that a plug-in names as needed (the others it resolves from the
// host process and must not name).
struct needed_case {
    const char* label;
    const char* library;
    std::vector<std::string> named;
};

const char* const host_libraries[] = {"libkw_ipl.so", "libkw_base.so", "libzqs.so"};

void PrintTo(const needed_case& c, std::ostream* out) {
    *out << c.library;
}

class NeededTest : public ::testing::TestWithParam<needed_case> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NeededTest);

bool names(const elf::library& lib, const std::string& soname) {
    for (const std::string& needed : lib.needed)
        if (needed.compare(0, soname.size(), soname) == 0) return true;
    return false;
}

TEST_P(NeededTest, NamesExactlyItsHostLibraries) {
    const elf::library& lib = load(GetParam().library);
    std::string listed;
    for (const std::string& needed : lib.needed) listed += " " + needed;
    for (const char* host : host_libraries) {
        bool expected = false;
        for (const std::string& named : GetParam().named) expected |= named == host;
        EXPECT_EQ(names(lib, host), expected) << host << "; NEEDED:" << listed;
    }
}

TEST_P(NeededTest, IsBuiltForThisTarget) {
    // Natively the test reads x86-64 files; under the emulator the camera's own.
    const elf::library& lib = load(GetParam().library);
    const uint16_t probe = 1;
    bool big_endian = *reinterpret_cast<const unsigned char*>(&probe) == 0;
    EXPECT_EQ(lib.bits, static_cast<int>(sizeof(void*) * 8));
    EXPECT_EQ(lib.big_endian, big_endian);
}

std::vector<needed_case> built_needed_cases() {
    std::vector<needed_case> out;
#ifdef KW_LIB_KW_DEVICE
    out.push_back({"kw_device", KW_LIB_KW_DEVICE, {}});
#endif
#ifdef KW_LIB_KW_DUMMY
    out.push_back({"kw_dummy", KW_LIB_KW_DUMMY, {}});
#endif
#ifdef KW_LIB_BK1D_EAN128
    out.push_back({"bk1d_ean128", KW_LIB_BK1D_EAN128, {"libkw_ipl.so", "libkw_base.so"}});
#endif
    return out;
}

INSTANTIATE_TEST_SUITE_P(Plugins, NeededTest, ::testing::ValuesIn(built_needed_cases()),
                         [](const ::testing::TestParamInfo<needed_case>& info) {
                             return std::string(info.param.label);
                         });

TEST(ElfReaderTest, RefusesWhatIsNotAnElfLibrary) {
    EXPECT_THROW(elf::read_library(KW_SOURCE_DIR "/CMakeLists.txt"), std::runtime_error);
    EXPECT_THROW(elf::read_library(KW_SOURCE_DIR "/no such file"), std::runtime_error);
}

#ifdef KW_LIB_KW_DUMMY
TEST(ElfReaderTest, RefusesACutFile) {
    std::ifstream in(KW_LIB_KW_DUMMY, std::ios::binary);
    std::vector<char> head(256);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::string path = ::testing::TempDir() + "cut_library.so";
    std::ofstream(path, std::ios::binary).write(head.data(), in.gcount());
    EXPECT_THROW(elf::read_library(path), std::runtime_error);
    std::remove(path.c_str());
}
#endif

} // namespace
