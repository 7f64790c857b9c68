// Fuzz target: any bytes as a symbol-value string for the code-set translation, followed by
// check-character verification with every flag.
//
// Input: byte 0 chooses the strings: below 128 the bytes after it go to decode() as they are
// (any length, any value: the code sets must take whatever they get); otherwise they are made a
// well-formed string (start value 103 to 105, data values 0 to 102) and also translated once more
// with their correct check character, which must then verify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "bk1d_ean128.h"

namespace {

// do_checksum with each flag, checked against what each flag promises.
void verify(const std::pair<std::string, std::string>& translated, bool must_match) {
    std::string check = translated.second;
    const std::string& text = translated.first;
    static const BK1D_CHECKSUMFLAGS others[] = {BK1D_CHECKSUM_IGNORE,
                                                static_cast<BK1D_CHECKSUMFLAGS>(3)};
    for (BK1D_CHECKSUMFLAGS flags : others)
        if (do_checksum(text, check, flags) != text) std::abort();

    if (check.size() > text.size()) {
        for (BK1D_CHECKSUMFLAGS flags : {BK1D_CHECKSUM_VERIFY, BK1D_CHECKSUM_VERIFY_STRIP}) {
            bool thrown = false;
            try {
                do_checksum(text, check, flags);
            } catch (const std::out_of_range&) {
                thrown = true;
            }
            if (!thrown) std::abort();
        }
        if (must_match) std::abort();
        return;
    }
    const bool match = text.compare(text.size() - check.size(), check.size(), check) == 0;
    if (must_match && !match) std::abort();
    const std::string kept = do_checksum(text, check, BK1D_CHECKSUM_VERIFY);
    const std::string stripped = do_checksum(text, check, BK1D_CHECKSUM_VERIFY_STRIP);
    if (kept != (match ? text : std::string())) std::abort();
    if (stripped != (match ? text.substr(0, text.size() - check.size()) : std::string()))
        std::abort();
    if (check != translated.second) std::abort(); // the check text is only read
}

// Start value, FNC1 at position 1, data values weighted by their symbol position.
unsigned check_value(const std::string& values) {
    uint64_t sum = static_cast<unsigned char>(values[0]) + 102u;
    for (size_t i = 1; i + 1 < values.size(); ++i)
        sum += (i + 1) * static_cast<unsigned char>(values[i]);
    return static_cast<unsigned>(sum % 103u);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string values(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] < 128) {
        verify(decode(values), false);
        return 0;
    }
    if (values.size() < 2) return 0;
    values[0] = static_cast<char>(103 + static_cast<unsigned char>(values[0]) % 3);
    for (size_t i = 1; i < values.size(); ++i)
        values[i] = static_cast<char>(static_cast<unsigned char>(values[i]) % 103);
    const auto translated = decode(values);
    if (decode(values) != translated) std::abort(); // no state between calls
    verify(translated, false);

    // With its correct check character the string verifies, unless a SHIFT may stand right
    // before the check character (which then renders through the other code set).
    values.back() = static_cast<char>(check_value(values));
    bool shift = false;
    for (size_t i = 1; i + 1 < values.size(); ++i) shift = shift || values[i] == 98;
    verify(decode(values), !shift);
    return 0;
}
