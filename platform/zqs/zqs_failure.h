// Failure injection of the simulated sensor driver: calls armed to answer a chosen result.
#ifndef ZQS_FAILURE_H
#define ZQS_FAILURE_H

#include "../sim_failures.h"

// True when an armed failure answers this call of `name` (its result in *result); counts the
// call against what was armed and lifts a failure whose count is used up.
bool zqs_failure_fires(const char* name, int* result);

#endif
