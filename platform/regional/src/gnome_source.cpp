#include "gnome_source.h"

#include "locale_separator.h"
#include "locale_source.h"

#include <gio/gio.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace regional {
namespace {

constexpr const char* kSchema = "org.gnome.system.locale";
constexpr const char* kKey = "region";
// The path GNOME's schema (gsettings-desktop-schemas) stores the setting at.
constexpr std::string_view kSchemaPath = "/system/locale/";

// How long the owner of a reading thread waits for it to let go of GLib when it is done with it.
constexpr std::chrono::milliseconds kStopWait{200};

// The desktops that apply org.gnome.system.locale's region to the session: GNOME itself (also
// as Ubuntu's "ubuntu:GNOME" and the Classic and Flashback sessions) and the desktops that run
// GNOME's settings daemon with a region panel writing that key (Unity, Budgie, Pantheon).
// Cinnamon, MATE and Xfce keep regional formats in settings of their own, so GNOME's value
// there is at most left over from another session.
constexpr std::array<std::string_view, 6> kGnomeRegionDesktops = {
    "GNOME", "GNOME-Classic", "GNOME-Flashback", "Unity", "Budgie", "Pantheon"};

// GIO is loaded when the setting is first wanted, not when the program starts: it brings
// GObject, GModule and the mount libraries with it, whose loading and start (GObject's type
// system) a start without GNOME's setting, or before the window is drawn, need not pay for.
// Linked directly instead, they cost a start outside GNOME about 5 % of its time to the window
// shown (tools/bench-startup, paired ratios over three rounds of 150 interleaved runs: 1.04,
// 1.06, 1.05; an identical copy 0.99, 1.00, 0.99) and 0.15 MiB of dirty memory. A machine
// without GIO has no GNOME setting. GLib itself, which Qt's event loop links anyway, is called
// directly.
//
// The functions needed, by name without the "g_".
#define OHM_GIO_FUNCTIONS(X)            \
  X(settings_schema_source_get_default) \
  X(settings_schema_source_lookup)      \
  X(settings_schema_get_path)           \
  X(settings_schema_has_key)            \
  X(settings_schema_get_key)            \
  X(settings_schema_key_get_value_type) \
  X(settings_schema_key_unref)          \
  X(settings_schema_unref)              \
  X(settings_new_full)                  \
  X(settings_get_string)                \
  X(signal_connect_data)                \
  X(signal_handler_disconnect)          \
  X(object_unref)

struct Gio {
#define OHM_GIO_POINTER(name) decltype(&::g_##name) name = nullptr;
  OHM_GIO_FUNCTIONS(OHM_GIO_POINTER)
#undef OHM_GIO_POINTER

  // The library's functions, or nothing when GIO cannot be loaded. Loaded once; the library
  // stays for the rest of the process (GLib's types cannot be unloaded).
  static const Gio* Get() {
    static const Gio* const gio = Load();
    return gio;
  }

 private:
  static const Gio* Load() {
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Gio gio;
    bool complete = true;
#define OHM_GIO_BIND(name)                                                       \
  gio.name = reinterpret_cast<decltype(gio.name)>(::dlsym(library, "g_" #name)); \
  complete = complete && gio.name != nullptr;
    OHM_GIO_FUNCTIONS(OHM_GIO_BIND)
#undef OHM_GIO_BIND
    return complete ? &gio : nullptr;
  }
};

#undef OHM_GIO_FUNCTIONS

}  // namespace

bool IsGnomeRegionSession() { return SessionDesktopIsOneOf(kGnomeRegionDesktops); }

// What the reading thread and its owner share. The thread holds it too, so that a thread still
// stuck in a read when its owner is gone touches nothing that is freed.
struct GnomeRegion::State {
  enum class Status { kPending, kReady, kUnusable };

  std::mutex mutex;
  std::condition_variable changed;
  Status status = Status::kPending;
  std::string value;                // the value last read, once ready
  std::function<void()> on_change;  // called on the reading thread, under the mutex
  bool stopping = false;            // the owner is gone: the thread ends
  bool finished = false;            // the thread has let go of GLib
  GMainContext* context = nullptr;  // the thread's context while it waits for changes

  void Publish(Status now, std::string text) {
    const std::lock_guard lock(mutex);
    const bool differs = status != now || value != text;
    status = now;
    value = std::move(text);
    changed.notify_all();
    if (differs && on_change && !stopping) on_change();
  }
};

namespace {

// The schema's key as the settings hold it now; empty when unset.
std::string ReadRegion(const Gio& gio, GSettings* settings) {
  gchar* value = gio.settings_get_string(settings, kKey);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// Whether the schema is GNOME's own: at its fixed path (a relocatable schema of the same name,
// which anyone can install in their own data folder, cannot be opened without one: GLib ends
// the process) and with the key as a text.
bool IsGnomeLocaleSchema(const Gio& gio, GSettingsSchema* schema) {
  const gchar* path = gio.settings_schema_get_path(schema);
  if (path == nullptr || std::string_view(path) != kSchemaPath) return false;
  if (!gio.settings_schema_has_key(schema, kKey)) return false;
  GSettingsSchemaKey* key = gio.settings_schema_get_key(schema, kKey);
  const bool text =
      g_variant_type_equal(gio.settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
  gio.settings_schema_key_unref(key);
  return text;
}

void OnRegionChanged(GSettings* settings, const gchar* /*key*/, gpointer data) {
  auto* state = static_cast<GnomeRegion::State*>(data);
  state->Publish(GnomeRegion::State::Status::kReady, ReadRegion(*Gio::Get(), settings));
}

// The reading thread: everything of GSettings happens here, in a main context of its own, since
// any of it may wait on a file for good (the schema cache, the dconf database or the key file
// being a pipe). It reads the value, then follows its changes until told to stop.
void ReadRegionSetting(std::shared_ptr<GnomeRegion::State> state) {
  using Status = GnomeRegion::State::Status;
  const Gio* gio = Gio::Get();
  GSettingsSchema* schema = nullptr;
  if (gio != nullptr) {
    if (GSettingsSchemaSource* source = gio->settings_schema_source_get_default()) {
      schema = gio->settings_schema_source_lookup(source, kSchema, TRUE);
    }
  }
  if (schema == nullptr || !IsGnomeLocaleSchema(*gio, schema)) {
    if (schema != nullptr) gio->settings_schema_unref(schema);
    state->Publish(Status::kUnusable, {});
    const std::lock_guard lock(state->mutex);
    state->finished = true;
    state->changed.notify_all();
    return;
  }
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GSettings* settings = gio->settings_new_full(schema, nullptr, nullptr);
  gio->settings_schema_unref(schema);
  // The detailed signal fires for this key only. A backend may send notices for a key only
  // once it was read while a handler was connected, so the handler comes before the read.
  const gulong handler = gio->signal_connect_data(settings, "changed::region",
                                                  reinterpret_cast<GCallback>(&OnRegionChanged),
                                                  state.get(), nullptr, GConnectFlags{});
  state->Publish(Status::kReady, ReadRegion(*gio, settings));
  // Stopping is checked under the mutex before every wait, and the owner wakes the context
  // after setting it: a wake-up that comes before the wait makes the wait return at once. (A
  // GMainLoop would not do: a quit that comes before its run is lost, and the run never ends.)
  {
    const std::lock_guard lock(state->mutex);
    state->context = context;
  }
  for (;;) {
    {
      const std::lock_guard lock(state->mutex);
      if (state->stopping) break;
    }
    g_main_context_iteration(context, TRUE);
  }
  gio->signal_handler_disconnect(settings, handler);
  gio->object_unref(settings);
  g_main_context_pop_thread_default(context);
  {
    const std::lock_guard lock(state->mutex);
    state->context = nullptr;
  }
  g_main_context_unref(context);
  const std::lock_guard lock(state->mutex);
  state->finished = true;
  state->changed.notify_all();
}

}  // namespace

std::unique_ptr<GnomeRegion> GnomeRegion::Open(std::chrono::milliseconds wait) {
  if (Gio::Get() == nullptr) return nullptr;  // no GIO on this machine
  auto state = std::make_shared<State>();
  // Not joined: a thread stuck in a read must neither hold up the program's end nor end it.
  try {
    std::thread(&ReadRegionSetting, state).detach();
  } catch (const std::system_error&) {
    return nullptr;  // no thread to read it on (no room for its stack): the setting goes unread
  }
  std::unique_lock lock(state->mutex);
  state->changed.wait_for(lock, wait, [&] { return state->status != State::Status::kPending; });
  if (state->status == State::Status::kUnusable) return nullptr;
  lock.unlock();
  return std::unique_ptr<GnomeRegion>(new GnomeRegion(std::move(state)));
}

GnomeRegion::GnomeRegion(std::shared_ptr<State> state) : state_(std::move(state)) {}

GnomeRegion::~GnomeRegion() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->on_change = nullptr;
  if (state_->context != nullptr) g_main_context_wakeup(state_->context);
  // A thread that is not stuck lets go of GLib at once; one that is stays where it is.
  state_->changed.wait_for(lock, kStopWait, [this] { return state_->finished; });
}

std::optional<std::string> GnomeRegion::Value() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->status != State::Status::kReady) return std::nullopt;
  return state_->value;
}

void GnomeRegion::Watch(std::function<void()> on_change) {
  const std::lock_guard lock(state_->mutex);
  state_->on_change = std::move(on_change);
}

namespace {

// The setting opened at the first read: that loads GIO, starts the reading thread and waits for
// its first answer, none of which the start should pay for before the window is drawn.
class GnomeSource final : public LocaleSource {
 public:
  void Watch(std::function<void()> changed) override { changed_ = std::move(changed); }

  std::optional<std::string> Read() override {
    if (!opened_) {
      opened_ = true;
      region_ = GnomeRegion::Open();
      if (region_) region_->Watch(changed_);
    }
    if (!region_) return std::string();  // no GIO, no schema, no thread to read it on: unset
    return region_->Value();
  }

 private:
  std::function<void()> changed_;
  bool opened_ = false;
  std::unique_ptr<GnomeRegion> region_;
};

}  // namespace

std::unique_ptr<LocaleSource> MakeGnomeSource() { return std::make_unique<GnomeSource>(); }

}  // namespace regional
