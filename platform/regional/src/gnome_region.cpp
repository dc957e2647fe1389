#include "gnome_region.h"

#include "locale_separator.h"

#include <gio/gio.h>

#include <dlfcn.h>

#include <array>
#include <string_view>
#include <utility>

namespace vcl::regional {
namespace {

constexpr const char* kSchema = "org.gnome.system.locale";
constexpr const char* kKey = "region";

// The desktops that apply org.gnome.system.locale's region to the session: GNOME itself (also
// as Ubuntu's "ubuntu:GNOME" and the Classic and Flashback sessions) and the desktops that run
// GNOME's settings daemon with a region panel writing that key (Unity, Budgie, Pantheon).
// Cinnamon, MATE and Xfce keep regional formats in settings of their own, so GNOME's value
// there is at most left over from another session.
constexpr std::array<std::string_view, 6> kGnomeRegionDesktops = {
    "GNOME", "GNOME-Classic", "GNOME-Flashback", "Unity", "Budgie", "Pantheon"};

// GIO is loaded when the setting is first wanted, not when the program starts: it brings
// GObject, GModule and the mount libraries with it, which a start without GNOME's setting (or
// before the window is drawn) need not pay for. A machine without GIO has no GNOME setting.
struct Gio {
  decltype(&g_settings_schema_source_get_default) schema_source_get_default = nullptr;
  decltype(&g_settings_schema_source_lookup) schema_source_lookup = nullptr;
  decltype(&g_settings_schema_has_key) schema_has_key = nullptr;
  decltype(&g_settings_schema_get_key) schema_get_key = nullptr;
  decltype(&g_settings_schema_key_get_value_type) schema_key_get_value_type = nullptr;
  decltype(&g_settings_schema_key_unref) schema_key_unref = nullptr;
  decltype(&g_settings_schema_unref) schema_unref = nullptr;
  decltype(&g_settings_new_full) settings_new_full = nullptr;
  decltype(&g_settings_get_string) settings_get_string = nullptr;
  decltype(&g_variant_type_equal) variant_type_equal = nullptr;
  decltype(&g_signal_connect_data) signal_connect_data = nullptr;
  decltype(&g_signal_handler_disconnect) signal_handler_disconnect = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_free) free = nullptr;

  // The library's functions, or nothing when GIO cannot be loaded. Loaded once; the library
  // stays for the rest of the process (GLib's types cannot be unloaded).
  static const Gio* Get() {
    static const Gio* const gio = Load();
    return gio;
  }

 private:
  template <class Function>
  static bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
  }

  static const Gio* Load() {
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Gio gio;
    const bool complete =
        Bind(library, "g_settings_schema_source_get_default", gio.schema_source_get_default) &&
        Bind(library, "g_settings_schema_source_lookup", gio.schema_source_lookup) &&
        Bind(library, "g_settings_schema_has_key", gio.schema_has_key) &&
        Bind(library, "g_settings_schema_get_key", gio.schema_get_key) &&
        Bind(library, "g_settings_schema_key_get_value_type", gio.schema_key_get_value_type) &&
        Bind(library, "g_settings_schema_key_unref", gio.schema_key_unref) &&
        Bind(library, "g_settings_schema_unref", gio.schema_unref) &&
        Bind(library, "g_settings_new_full", gio.settings_new_full) &&
        Bind(library, "g_settings_get_string", gio.settings_get_string) &&
        Bind(library, "g_variant_type_equal", gio.variant_type_equal) &&
        Bind(library, "g_signal_connect_data", gio.signal_connect_data) &&
        Bind(library, "g_signal_handler_disconnect", gio.signal_handler_disconnect) &&
        Bind(library, "g_object_unref", gio.object_unref) &&
        Bind(library, "g_free", gio.free);
    return complete ? &gio : nullptr;
  }
};

}  // namespace

bool IsGnomeRegionSession() { return SessionDesktopIsOneOf(kGnomeRegionDesktops); }

struct GnomeRegion::State {
  const Gio& gio;
  GSettings* settings = nullptr;
  gulong handler = 0;
  std::function<void()> on_change;

  explicit State(const Gio& library) : gio(library) {}

  ~State() {
    if (handler != 0) gio.signal_handler_disconnect(settings, handler);
    gio.object_unref(settings);
  }

  static void OnChanged(GSettings*, const gchar*, gpointer data) {
    const State* state = static_cast<const State*>(data);
    if (state->on_change) state->on_change();
  }
};

std::unique_ptr<GnomeRegion> GnomeRegion::Open() {
  const Gio* gio = Gio::Get();
  if (gio == nullptr) return nullptr;  // no GIO on this machine
  GSettingsSchemaSource* source = gio->schema_source_get_default();
  if (source == nullptr) return nullptr;  // no schemas installed at all
  GSettingsSchema* schema = gio->schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return nullptr;
  bool usable = false;
  if (gio->schema_has_key(schema, kKey)) {
    GSettingsSchemaKey* key = gio->schema_get_key(schema, kKey);
    usable = gio->variant_type_equal(gio->schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
    gio->schema_key_unref(key);
  }
  std::unique_ptr<State> state;
  if (usable) {
    state = std::make_unique<State>(*gio);
    state->settings = gio->settings_new_full(schema, nullptr, nullptr);
  }
  gio->schema_unref(schema);
  if (!state) return nullptr;
  return std::unique_ptr<GnomeRegion>(new GnomeRegion(std::move(state)));
}

GnomeRegion::GnomeRegion(std::unique_ptr<State> state) : state_(std::move(state)) {}

GnomeRegion::~GnomeRegion() = default;

std::string GnomeRegion::Value() const {
  const Gio& gio = state_->gio;
  gchar* value = gio.settings_get_string(state_->settings, kKey);
  std::string text = value != nullptr ? value : "";
  gio.free(value);
  return text;
}

void GnomeRegion::Watch(std::function<void()> on_change) {
  state_->on_change = std::move(on_change);
  if (state_->on_change && state_->handler == 0) {
    const Gio& gio = state_->gio;
    // The detailed signal fires for this key only. A backend may send notices for a key only
    // once it was read while a handler was connected, so it is read here once.
    state_->handler = gio.signal_connect_data(state_->settings, "changed::region",
                                              reinterpret_cast<GCallback>(&State::OnChanged),
                                              state_.get(), nullptr, GConnectFlags{});
    gio.free(gio.settings_get_string(state_->settings, kKey));
  }
}

}  // namespace vcl::regional
