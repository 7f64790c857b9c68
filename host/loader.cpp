// The host's plug-in loader over the system's dynamic loader.
#include "loader.h"

#include <dlfcn.h>

namespace kw {

missing_symbol::missing_symbol(const std::string& library, const std::string& symbol)
    : load_error(library + ": no symbol " + symbol), symbol_(symbol) {}

plugin::plugin(const std::string& path) : path_(path) {
    // Clears any older error, so that the message read after a failed dlopen belongs to this call.
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Read once into a variable, because dlerror also clears the error and a second call would
        // return null.
        const char* why = dlerror();
        throw load_error(why != nullptr ? why : path + ": cannot be loaded");
    }
}

plugin::~plugin() {
    unload();
}

plugin::plugin(plugin&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

plugin& plugin::operator=(plugin&& other) noexcept {
    if (this != &other) {
        // Closes the library held so far, whose handle would otherwise be lost.
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

void plugin::unload() noexcept {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

void* plugin::find(const char* name) const {
    // On glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole process instead
    // of failing for a moved-from plugin.
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void* plugin::require(const char* name) const {
    void* address = find(name);
    if (address == nullptr) throw missing_symbol(path_, name != nullptr ? name : "(null)");
    return address;
}

} // namespace kw
