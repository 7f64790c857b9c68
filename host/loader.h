// Loads plug-ins into the host process, binds their entry points by name, and calls the
// device plug-in's throwing entry points.
#ifndef KW_LOADER_H
#define KW_LOADER_H

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace kw {

// A plug-in that cannot be loaded (file absent, not a library, a host function missing).
class load_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A plug-in without an entry point or data object that the host binds.
class missing_symbol : public load_error {
public:
    missing_symbol(const std::string& library, const std::string& symbol);
    const std::string& symbol() const { return symbol_; }

private:
    std::string symbol_;
};

// One loaded plug-in; unloaded when the object goes.  The plug-in resolves the host's
// functions (sensor driver, imaging and base library) from the host process, so a program
// that loads plug-ins links those libraries itself (kw::loader brings them).
class plugin {
public:
    // Loads the library at `path` with every symbol bound at once; throws load_error with
    // the system loader's message.
    explicit plugin(const std::string& path);
    ~plugin();
    plugin(plugin&& other) noexcept;
    plugin& operator=(plugin&& other) noexcept;
    plugin(const plugin&) = delete;
    plugin& operator=(const plugin&) = delete;

    const std::string& path() const { return path_; }

    // Address of the symbol `name`, or null when the plug-in has none.
    void* find(const char* name) const;

    // The entry point `name` as a function of type Fn, e.g. bind<int(char*, int)>("...");
    // throws missing_symbol naming it.
    template <class Fn>
    Fn* bind(const char* name) const {
        static_assert(std::is_function<Fn>::value, "bind takes a function type");
        return reinterpret_cast<Fn*>(require(name));
    }

    // The exported data object `name`; throws missing_symbol naming it.
    template <class T>
    T& data(const char* name) const {
        return *static_cast<T*>(require(name));
    }

private:
    void* require(const char* name) const;
    void unload() noexcept;

    void* handle_ = nullptr;
    std::string path_;
};

// What a call into a throwing entry point came to.
struct call_result {
    int result = 0;      // the entry point's result; 0 when it threw
    bool thrown = false; // it raised an int code instead of returning
    int code = 0;        // the code raised
    bool succeeded() const { return !thrown && result != 0; }
};

// Calls a device entry point that may throw its error code as an int; anything else it
// throws passes on to the caller.
template <class... Params, class... Args>
call_result call_throwing(int (*entry)(Params...), Args&&... args) {
    call_result outcome;
    try {
        outcome.result = entry(std::forward<Args>(args)...);
    } catch (int code) {
        outcome.thrown = true;
        outcome.code = code;
    }
    return outcome;
}

} // namespace kw

#endif
