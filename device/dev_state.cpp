// The device's process-wide state, `dev`.
#include "dev_state.h"

device_state dev;
