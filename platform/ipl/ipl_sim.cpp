// Test control of the imaging library: failure injection and reset.
#include <vector>

#include "../sim_failures.h"
#include "ipl_internal.h"
#include "ipl_sim.h"
#include "kw_ipl.h"

namespace {

sim_failures& plans() {
    static sim_failures armed;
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
    int code = 0;
    if (!plans().fires(name, &code)) return false;
    IPL_SetErrorCode(code);
    return true;
}

// Any name is accepted; names of calls that the library does not check (the error space and
// IPL_Trace, which cannot report a failure) simply never fire.
void ipl_sim_fail(const char* name, int code, int times) {
    if (name == nullptr) return;
    if (times == 0 || times < -1)
        plans().lift(name);
    else
        plans().arm(name, code, times);
}

void ipl_sim_fail_nth(const char* name, int code, int nth) {
    if (name == nullptr) return;
    if (nth < 1)
        plans().lift(name);
    else
        plans().arm_nth(name, code, nth);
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
