#include "gnome_test_setting.h"

#include <gio/gio.h>

namespace regional_test {

void SetGnomeRegion(const std::string& value) {
  // A settings object of its own, as another program would have: the change must reach the
  // program's object through the backend, not through a shared object.
  static GSettings* const settings = g_settings_new("org.gnome.system.locale");
  g_settings_set_string(settings, "region", value.c_str());
  g_settings_sync();
}

}  // namespace regional_test
