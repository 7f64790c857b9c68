// Check character verification: compares the end of the decoded text with the check text.
#include "check_character.h"
#include "bk1d_ean128.h"

#include <stdexcept>

std::size_t ean128::kept_length(const std::string& text, const std::string& check_text,
                                BK1D_CHECKSUMFLAGS checksum_flags) {
    const std::string::size_type k = check_text.size(), n = text.size();
    if (checksum_flags != BK1D_CHECKSUM_VERIFY && checksum_flags != BK1D_CHECKSUM_VERIFY_STRIP)
        return n;
    // A check text longer than the text has no tail to compare: out_of_range, as taking the
    // substring from before the text's start raises.
    if (k > n) throw std::out_of_range("do_checksum: check text longer than the decoded text");
    // Compared character by character: a check text has one or two characters, fewer than a
    // call of memcmp is worth.
    const char* tail = text.data() + (n - k);
    for (std::string::size_type i = 0; i < k; ++i)
        if (tail[i] != check_text[i]) return 0;
    return checksum_flags == BK1D_CHECKSUM_VERIFY_STRIP ? n - k : n;
}

std::string do_checksum(std::string text, std::string& check_text,
                        BK1D_CHECKSUMFLAGS checksum_flags) {
    text.resize(ean128::kept_length(text, check_text, checksum_flags));
    return text;
}
