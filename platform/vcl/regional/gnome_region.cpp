/*
 * Reads one string setting of the desktop through GSettings and tells a callback when it changes.
 * Open makes an object only after it has found the schema and a string key in it, so Value and
 * Watch use the key without checking again. Both work on the settings object that State holds and
 * releases.
 */
#include "gnome_region.h"

#include <gio/gio.h>

#include <utility>

namespace vcl::regional {
namespace {

constexpr const char* kSchema = "org.gnome.system.locale";
constexpr const char* kKey = "region";

}  // namespace

struct GnomeRegion::State {
  GSettings* settings = nullptr;
  gulong handler = 0;
  std::function<void()> on_change;

  ~State() {
    // The handler was given this State's address. The settings object may outlive it if something
    // else holds a reference, so the handler goes first.
    if (handler != 0) g_signal_handler_disconnect(settings, handler);
    g_object_unref(settings);
  }

  static void OnChanged(GSettings*, const gchar*, gpointer data) {
    const State* state = static_cast<const State*>(data);
    if (state->on_change) state->on_change();
  }
};

std::unique_ptr<GnomeRegion> GnomeRegion::Open() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;  // no schemas installed at all
  // GSettings ends the process when asked for a schema that is not installed, hence the lookup
  // beforehand; TRUE searches the parent sources too.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return nullptr;
  bool usable = false;
  if (g_settings_schema_has_key(schema, kKey)) {
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
    usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(key);
  }
  std::unique_ptr<State> state;
  if (usable) {
    state = std::make_unique<State>();
    state->settings = g_settings_new_full(schema, nullptr, nullptr);
  }
  // The settings object keeps its own reference to the schema.
  g_settings_schema_unref(schema);
  if (!state) return nullptr;
  return std::unique_ptr<GnomeRegion>(new GnomeRegion(std::move(state)));
}

GnomeRegion::GnomeRegion(std::unique_ptr<State> state) : state_(std::move(state)) {}

GnomeRegion::~GnomeRegion() = default;

std::string GnomeRegion::Value() const {
  gchar* value = g_settings_get_string(state_->settings, kKey);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

void GnomeRegion::Watch(std::function<void()> on_change) {
  state_->on_change = std::move(on_change);
  // A later call replaces the callback and keeps the one connection. An empty callback leaves the
  // handler connected, and OnChanged then does nothing.
  if (state_->on_change && state_->handler == 0) {
    // The detailed signal fires for this key only. A backend may send notices for a key only
    // once it was read while a handler was connected, so it is read here once.
    state_->handler = g_signal_connect_data(state_->settings, "changed::region",
                                            reinterpret_cast<GCallback>(&State::OnChanged),
                                            state_.get(), nullptr, GConnectFlags{});
    g_free(g_settings_get_string(state_->settings, kKey));
  }
}

}  // namespace vcl::regional
