// Test control of the imaging library: failure injection and reset.
#include <map>
#include <string>

#include "ipl_internal.h"
#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

struct fail_plan {
    int code;
    int times; // calls left to fail; -1 for always
};

std::map<std::string, fail_plan>& plans() {
    static std::map<std::string, fail_plan> armed;
    return armed;
}

} // namespace

int ipl_fail(int code) {
    IPL_SetErrorCode(code);
    return 0;
}

bool ipl_fail_point(const char* name) {
    auto& armed = plans();
    if (armed.empty()) return false;
    auto found = armed.find(name);
    if (found == armed.end()) return false;
    IPL_SetErrorCode(found->second.code);
    if (found->second.times > 0 && --found->second.times == 0) armed.erase(found);
    return true;
}

// Any name is accepted; names of calls that the library does not check (the error space and
// IPL_Trace, which cannot report a failure) simply never fire.
void ipl_sim_fail(const char* name, int code, int times) {
    if (name == nullptr) return;
    auto& armed = plans();
    if (times == 0 || times < -1) {
        armed.erase(name);
        return;
    }
    armed[name] = fail_plan{code, times};
}

void ipl_sim_reset(void) {
    ipl_free_all_buffers();
    plans().clear();
    IPL_SetErrorCode(0);
    ipl_sim_set_trace_sink(nullptr, nullptr);
}
