// The plug-in object and its factory pair.
#include "bk1d_ean128.h"

#include <exception>

#include "kw_version.h"

bk1d_ean128::~bk1d_ean128() {}

std::string bk1d_ean128::getversion() const {
    return KW_VERSION;
}

// Ids other than 0 throw before anything is allocated; the caller owns the returned decoder until
// delete_server_interface.
extern "C" decoder_1d_interface* new_server_interface(int interface_id) {
    if (interface_id != 0) throw std::exception();
    return new bk1d_ean128;
}

extern "C" void delete_server_interface(int interface_id, decoder_1d_interface* decoder) {
    if (interface_id != 0) throw std::exception();
    // Matches the new in new_server_interface; a null decoder is a no-op.
    delete decoder;
}
