// kwhost settings --reference: the settings reference, docs/settings.md.
#ifndef KWHOST_SETTINGS_REFERENCE_H
#define KWHOST_SETTINGS_REFERENCE_H

#include "commands.h"

namespace kwhost {

// Prints the settings reference in Markdown, made from the device's setting rows
// (kw_device_settings.h): every setting with its section, identifier, type, range (in terms of
// the sensor's columns W and rows H where it follows the sensor), default, the call it reaches
// and what it does.  Returns 0.
int print_settings_reference(const context& ctx);

} // namespace kwhost

#endif
