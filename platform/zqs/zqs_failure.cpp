// Failure injection of the simulated sensor driver: arming, and the check every driver call makes.
#include "zqs_failure.h"
#include "zqs_sim.h"
#include "zqs_state.h"

bool zqs_failure_fires(const char* name, int* result) {
    return zqs_sim_state().failures.fires(name, result);
}

extern "C" {

void zqs_sim_fail(const char* name, int result, int times) {
    if (!name) return;
    sim_failures& failures = zqs_sim_state().failures;
    if (times == 0)
        failures.lift(name);
    else
        failures.arm(name, result, times < 0 ? -1 : times);
}

void zqs_sim_fail_nth(const char* name, int result, int nth) {
    if (!name) return;
    sim_failures& failures = zqs_sim_state().failures;
    if (nth < 1)
        failures.lift(name);
    else
        failures.arm_nth(name, result, nth);
}

} // extern "C"
