// Failure injection of the simulated sensor driver: arming, and the check every driver call makes.
#include "zqs_failure.h"
#include "zqs_sim.h"
#include "zqs_state.h"

bool zqs_failure_fires(const char* name, int* result) {
    zqs_failures& failures = zqs_sim_state().failures;
    auto found = failures.find(name);
    if (found == failures.end()) return false;
    zqs_failure& failure = found->second;
    if (failure.skip > 0) {
        --failure.skip;
        return false;
    }
    *result = failure.result;
    if (failure.times > 0 && --failure.times == 0) failures.erase(found);
    return true;
}

extern "C" {

void zqs_sim_fail(const char* name, int result, int times) {
    if (!name) return;
    zqs_failures& failures = zqs_sim_state().failures;
    if (times == 0)
        failures.erase(name);
    else
        failures[name] = zqs_failure{result, times < 0 ? -1 : times};
}

void zqs_sim_fail_nth(const char* name, int result, int nth) {
    if (!name) return;
    zqs_failures& failures = zqs_sim_state().failures;
    if (nth < 1)
        failures.erase(name);
    else
        failures[name] = zqs_failure{result, 1, nth - 1};
}

} // extern "C"
