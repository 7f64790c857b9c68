// Check character verification on the decoded text, for do_checksum and the scan-line driver.
#ifndef EAN128_CHECK_CHARACTER_H
#define EAN128_CHECK_CHARACTER_H

#include "bk1d_interface.h"

#include <cstddef>
#include <string>

namespace ean128 {

// How many leading characters of `text` the candidate keeps: all of them for
// BK1D_CHECKSUM_IGNORE (and unknown flags); for VERIFY all when the text ends with
// `check_text`, for VERIFY_STRIP all but the check text's; 0 when it does not end with it.
// Throws std::out_of_range for VERIFY and VERIFY_STRIP when `check_text` is the longer.
std::size_t kept_length(const std::string& text, const std::string& check_text,
                        BK1D_CHECKSUMFLAGS checksum_flags);

} // namespace ean128

#endif
