// Writes GNOME's region setting the way the desktop's settings panel does, through GSettings.
// No Qt here: the GLib headers and Qt's keywords clash.
#pragma once

#include <string>

namespace regional_test {

// Needs the schema org.gnome.system.locale to be installed (GSettings aborts otherwise).
void SetGnomeRegion(const std::string& value);

}  // namespace regional_test
