// Check character verification: compares the end of the decoded text with the check text.
#include "bk1d_ean128.h"

#include <stdexcept>

std::string do_checksum(std::string text, std::string& check_text,
                        BK1D_CHECKSUMFLAGS checksum_flags) {
    if (checksum_flags != BK1D_CHECKSUM_VERIFY && checksum_flags != BK1D_CHECKSUM_VERIFY_STRIP)
        return text;
    const std::string::size_type k = check_text.size(), n = text.size();
    // A check text longer than the text has no tail to compare: out_of_range, as taking the
    // substring from before the text's start raises.
    if (k > n) throw std::out_of_range("do_checksum: check text longer than the decoded text");
    if (text.compare(n - k, k, check_text) != 0) return std::string();
    if (checksum_flags == BK1D_CHECKSUM_VERIFY_STRIP) text.resize(n - k);
    return text;
}
