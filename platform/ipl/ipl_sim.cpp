// Test control of the imaging library: failure injection and reset.
#include <map>
#include <string>
#include <vector>

#include "ipl_internal.h"
#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

struct fail_plan {
    int code;
    int times;    // calls left to fail; -1 for always
    int skip = 0; // calls that still do their work before the failures begin
};

std::map<std::string, fail_plan>& plans() {
    static std::map<std::string, fail_plan> armed;
    return armed;
}

// Names of the calls that could be made to fail, in call order, while recording is on.
struct call_journal {
    bool on = false;
    std::vector<const char*> names; // the call sites' literals
};

call_journal& journal() {
    static call_journal calls;
    return calls;
}

} // namespace

int ipl_fail(int code) {
    IPL_SetErrorCode(code);
    return 0;
}

bool ipl_fail_point(const char* name) {
    if (journal().on) journal().names.push_back(name);
    auto& armed = plans();
    if (armed.empty()) return false;
    auto found = armed.find(name);
    if (found == armed.end()) return false;
    if (found->second.skip > 0) {
        --found->second.skip;
        return false;
    }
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

void ipl_sim_fail_nth(const char* name, int code, int nth) {
    if (name == nullptr) return;
    auto& armed = plans();
    if (nth < 1) {
        armed.erase(name);
        return;
    }
    armed[name] = fail_plan{code, 1, nth - 1};
}

void ipl_sim_journal_start(void) {
    journal().names.clear();
    journal().on = true;
}

int ipl_sim_journal_size(void) {
    return static_cast<int>(journal().names.size());
}

const char* ipl_sim_journal_entry(int index) {
    const auto& names = journal().names;
    if (index < 0 || index >= static_cast<int>(names.size())) return nullptr;
    return names[static_cast<size_t>(index)];
}

void ipl_sim_reset(void) {
    journal().names.clear();
    journal().on = false;
    ipl_free_all_buffers();
    plans().clear();
    IPL_SetErrorCode(0);
    ipl_sim_set_trace_sink(nullptr, nullptr);
}
