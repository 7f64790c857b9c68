// The one reset of the device's process-wide state, for the tests and the fuzz targets that
// run many cases in one process: afterwards the device is as loading the plug-in left it.
#ifndef DEVICE_RESET_H
#define DEVICE_RESET_H

#include <cstdlib>
#include <cstring>

#include "dev_state.h"
#include "kw_device.h"
#include "kw_property.h"

// What the state owns (the capability list, the settings list, the shading references) is
// released, not forgotten; the imaging library's buffers go with the library's own reset.
// Everything else is the state's definition: a device_state made afresh, and the exported
// objects beside it as they are at load.
inline void reset_device_state() {
    FreeList(glob_dev.caps_list, glob_dev.caps_count);
    if (dev_props_list >= 0) prop_free_prop_list(dev_props_list);
    std::free(dev.shading.white);
    std::free(dev.shading.black);
    dev = device_state{};
    std::memset(&glob_dev, 0, sizeof glob_dev);
    kw_device__ = 0;
    dev_props_list = -1;
}

#endif
