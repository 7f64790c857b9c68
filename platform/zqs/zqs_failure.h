// Failure injection of the simulated sensor driver: calls armed to answer a chosen result.
#ifndef ZQS_FAILURE_H
#define ZQS_FAILURE_H

#include <map>
#include <string>

// A driver call armed to fail (zqs_sim_fail, zqs_sim_fail_nth).
struct zqs_failure {
    int result;
    int times;    // failing calls left; -1: always
    int skip = 0; // calls that still do their work before the failures begin
};

// The armed failures by driver call name.
using zqs_failures = std::map<std::string, zqs_failure>;

// True when an armed failure answers this call of `name` (its result in *result); counts the
// call against what was armed and lifts a failure whose count is used up.
bool zqs_failure_fires(const char* name, int* result);

#endif
