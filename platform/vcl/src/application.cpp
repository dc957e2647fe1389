#include "vcl/application.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "defences/accessibility_path.h"
#include "defences/display_platform.h"
#include "defences/ending_deadline.h"
#include "defences/input_order.h"
#include "defences/long_text.h"
#include "defences/start_resources.h"
#include "defences/x11_window.h"
#include "regional/regional_settings.h"
#include "start_ahead.h"
#include "text.h"
#include "vcl/graphics.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

// The toolkit's application object: the user's input is kept in the order it came, and an
// event whose handling runs out of memory is dropped.
class ToolkitApplication final : public QApplication {
 public:
  ToolkitApplication(int& argc, char** argv)
      : QApplication(argc, argv), input_([this](QObject* receiver, QEvent* event) {
          return QApplication::notify(receiver, event);
        }) {}

  bool notify(QObject* receiver, QEvent* event) override {
    return DroppedIfOutOfMemory([&] { return input_.Notify(receiver, event); });
  }

 private:
  InputOrder input_;
};

// What the toolkit reports while it connects to the display is held back, so that a failure to
// connect ends the process with one line of ours, exit code 1, instead of the toolkit's abort.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function;
  const char* category;  // a logging category's name lives as long as the program
  int line;
  QString text;
};
std::mutex held_mutex;
std::vector<HeldMessage>* held_messages = nullptr;
QtMessageHandler previous_handler = nullptr;

// The name that the program's lines on standard error start with.
std::string ProgramName() {
  const std::string program = ExecutablePath(nullptr);
  return program.substr(program.rfind('/') + 1);
}

[[noreturn]] void CannotShow(const QString& reason) {
  std::fprintf(stderr, "%s: cannot show its window: %s\n", ProgramName().c_str(),
               qPrintable(reason));
  std::fflush(stderr);
  // Nothing of the half-made toolkit is unwound: it would only report the same failure again.
  std::_Exit(1);
}

void HoldBackWhileConnecting(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
  const std::lock_guard lock(held_mutex);
  if (type != QtFatalMsg) {
    held_messages->push_back(
        {type, context.file, context.function, context.category, context.line, text});
    return;
  }
  // The toolkit found no platform that starts: no display, one that does not answer, or a
  // platform that could not be loaded.
  const QByteArray x11 = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
  if (x11.isEmpty() && wayland.isEmpty()) {
    CannotShow(QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
  }
  if (const auto ran_out = start_resources::RanOut()) CannotShow(QString::fromStdString(*ran_out));
  // The platform's first word on it names the cause ("could not connect to display :9", a plugin
  // that could not be opened); without one, the first line of the toolkit's last. (Other words
  // may come before, a locale's warning for one.)
  QString cause = text.section(QLatin1Char('\n'), 0, 0);
  for (const HeldMessage& message : *held_messages) {
    const std::string_view category = message.category != nullptr ? message.category : "";
    if (category.starts_with("qt.qpa") || category.starts_with("qt.core.plugin")) {
      cause = message.text;
      break;
    }
  }
  cause = cause.simplified();
  const QString display = QString::fromLocal8Bit(TakenDisplay());
  if (display.isEmpty()) CannotShow(QStringLiteral("no display for the toolkit (%1)").arg(cause));
  if (TakenDisplayAnswers()) {
    CannotShow(QStringLiteral("the toolkit could not start (%1), although the display at %2 "
                              "answers")
                   .arg(cause, display));
  }
  CannotShow(QStringLiteral("no display at %1 (%2)").arg(display, cause));
}

// Qt's GTK 3 platform theme (a GNOME desktop's choice) starts GTK, and GTK starts its own
// accessibility bridge: one more wait on the accessibility bus, and a second, empty application
// of this process on that bus beside the one the toolkit's own bridge serves. GTK's bridge reads
// NO_AT_BRIDGE once, while GTK starts; it is set only for that, so that nothing the process
// starts later inherits it. (The toolkit's own bridge does not read it.)
class GtkBridgeKeptOff {
 public:
  GtkBridgeKeptOff() : was_set_(qEnvironmentVariableIsSet(kName)), previous_(qgetenv(kName)) {
    qputenv(kName, "1");
  }
  ~GtkBridgeKeptOff() {
    if (was_set_) {
      qputenv(kName, previous_);
    } else {
      qunsetenv(kName);
    }
  }
  GtkBridgeKeptOff(const GtkBridgeKeptOff&) = delete;
  GtkBridgeKeptOff& operator=(const GtkBridgeKeptOff&) = delete;

 private:
  static constexpr const char* kName = "NO_AT_BRIDGE";
  bool was_set_;
  QByteArray previous_;
};

std::unique_ptr<QApplication> ConnectToDesktop(int& argc, char** argv) {
  std::vector<HeldMessage> messages;
  {
    const std::lock_guard lock(held_mutex);
    held_messages = &messages;
  }
  previous_handler = qInstallMessageHandler(HoldBackWhileConnecting);
  auto app = std::make_unique<ToolkitApplication>(argc, argv);
  qInstallMessageHandler(previous_handler);
  {
    const std::lock_guard lock(held_mutex);
    held_messages = nullptr;
  }
  // Connected: what the toolkit said on the way goes out as usual.
  for (const HeldMessage& message : messages) {
    const QMessageLogContext context(message.file.constData(), message.line,
                                     message.function.constData(), message.category);
    previous_handler(message.type, context, message.text);
  }
  return app;
}

// The end of the session: the session manager's SIGTERM at log-out or shutdown, and SIGHUP when
// the terminal or the login goes away (systemd sends both). Either closes the main window once
// control is back in the event loop, as its close box does. The handler itself only writes a
// byte to a pipe that the event loop watches; the pipe lasts as long as the process, so that a
// signal during the program's own end still finds it. Where the event loop cannot run the close
// (a desktop that keeps the window's thread waiting), the process ends all the same, within
// ending_deadline::kGraceSeconds.
int session_end_pipe[2] = {-1, -1};

void OnSessionEnd(int /*signal*/) {
  const int saved_errno = errno;
  ending_deadline::Start();
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(session_end_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Whether the signals are caught from now on (false when no pipe could be made).
bool CatchSessionEnd() {
  if (session_end_pipe[0] >= 0) return true;
  if (::pipe2(session_end_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  ending_deadline::Prepare();
  struct sigaction action {};
  action.sa_handler = OnSessionEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  return true;
}

}  // namespace

std::string TitleFromExecutable(std::string_view path) {
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  if (const auto dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  const QString name = FromUtf8(path);
  if (name.isEmpty()) return {};
  // The first character as it is, the rest in lower case (a surrogate pair counts as one).
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return (name.left(first) + name.mid(first).toLower()).toStdString();
}

std::string ExecutablePath(const char* argv0) {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<std::size_t>(length));
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  title_ = TitleFromExecutable(ExecutablePath(argc > 0 ? argv[0] : nullptr));
  SetName("Application");
  // The title is the application's name (X11 window class, desktop notices); no display name
  // is set, since the toolkit would append it to every window caption. Set once, before the
  // toolkit's application object exists, so that its start (the platform's connection, the
  // accessibility bus's registration) already sees it; the object keeps a name set before it.
  QCoreApplication::setApplicationName(QString::fromStdString(title_));
  if (QCoreApplication::instance() == nullptr) {
    // The command line the toolkit sees, for as long as the process runs: the program's name,
    // and the platforms to try when the program chooses them.
    static char fallback_name[] = "ohmcalc";
    static char platform_option[] = "-platform";
    static QByteArray platforms = ChosenPlatforms();
    static char* qt_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name,
                              platforms.isEmpty() ? nullptr : platform_option,
                              platforms.isEmpty() ? nullptr : platforms.data(), nullptr};
    static int qt_argc = platforms.isEmpty() ? 1 : 3;
    // Too few descriptors or too little address space would make the toolkit's start fail
    // as something else, or hang: the start ends here instead, and says which.
    if (const auto shortage = start_resources::Prepare()) {
      CannotShow(QString::fromStdString(*shortage));
    }
    // From before the start, which can take a while on a slow desktop: the end of the session
    // then closes the window as soon as it is there. (A process that brought its own toolkit
    // object, a test's, keeps its own way with the signals.)
    const bool catching = CatchSessionEnd();
    // The way to the screen readers is asked about while the toolkit starts; where it does
    // not answer, the run goes on without accessibility instead of waiting for it.
    accessibility_path::Probe accessibility;
    {
      // Set before the start's thread reads the environment, and restored after it is done.
      const GtkBridgeKeptOff gtk_bridge_off;
      // What the toolkit's start can have done on another thread, from the wait for the
      // session bus to the toolkit's object made.
      StartAhead ahead;
      accessibility.BeforeToolkit([&ahead] { ahead.Join(); });
      toolkit_ = ConnectToDesktop(qt_argc, qt_argv);
      ahead.Finish();
    }
    // A display that the toolkit connects to but cannot draw on ends the start the same way.
    if (const auto unusable = x11::UnusableDisplay()) CannotShow(QString::fromStdString(*unusable));
    if (const auto silent = accessibility.KeepBridgeOffIfSilent()) {
      std::fprintf(stderr, "%s: no accessibility in this run: %s\n", ProgramName().c_str(),
                   silent->c_str());
      std::fflush(stderr);
    }
    if (catching) {
      session_end_ = std::make_unique<QSocketNotifier>(session_end_pipe[0], QSocketNotifier::Read);
      QObject::connect(session_end_.get(), &QSocketNotifier::activated, session_end_.get(),
                       [this] { EndOfSession(); });
    }
  }
  // The toolkit's own texts (an entry field's context menu, a scroll bar's) in the user's
  // language, as the desktop names it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
  qt_texts_ = std::make_unique<QTranslator>();
  if (qt_texts_->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt_texts_.get());
  } else {
    qt_texts_.reset();
  }
  QGuiApplication::setQuitOnLastWindowClosed(false);
  InstallFontSubstitutes();
  // The icon's first size (32 by 32) now, the rest once the window is drawn (FormDrawn).
  SetIcon(1);
  Application = this;
  // The user's decimal separator, loaded again whenever the desktop's setting changes. Reading
  // the desktop's setting (GNOME's loads GIO and starts its threads) waits until the window is
  // drawn, or until the first key or click that comes before that.
  regional_ = std::make_unique<regional::RegionalSettings>();
  regional_->Prepare();
}

void TApplication::FormDrawn() {
  if (finish_posted_) return;
  finish_posted_ = true;
  // On the next turn of the event loop, once the frame is on its way to the display.
  QTimer::singleShot(0, regional_.get(), [this] {
    x11::Flush();
    if (!regional_->Completed()) regional_->Complete();
    SetIcon(SIZE_MAX);
  });
}

void TApplication::SetIcon(std::size_t sizes) {
  // The icon MAINICON: raw pixels in each size of the icon theme's, 16 to 256, so that no shell
  // enlarges a small one (the X11 platform hands every size to the window manager in
  // _NET_WM_ICON, and again when they change); they need no decoder (the toolkit's image reader
  // would scan its image plugins first). Or else a PNG image. Either way pictures for one engine,
  // with neither the MIME database nor the icon engines that a file name would bring in.
  // A Wayland compositor takes a window's icon from the desktop entry that its app_id names;
  // the only one that would show this one is Qt's own title bar, which draws it over the
  // caption's first letter. So none is set there.
  QFile file(QStringLiteral(":/MAINICON"));
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
      !file.open(QIODevice::ReadOnly)) {
    return;
  }
  const QByteArray data = file.readAll();
  std::vector<QImage> images = ReadRawImages(data, sizes);
  if (images.empty()) {
    if (QImage png; png.loadFromData(data, "PNG")) images.push_back(std::move(png));
  }
  QIcon icon;
  // (Each picture taken over by its pixmap, not copied.)
  for (QImage& image : images) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
  // The forms first, while the toolkit runs and all that they tell this object still exists.
  DestroyComponents();
  // Then the application's own parts, the toolkit's application object last of all. On
  // Wayland that object stays to the end of the process, whose exit closes the connection.
  // Its own teardown can hang for good: Qt 6.4 stops its event thread with a read of the
  // display still prepared now and then, and its frame-callback thread then waits in
  // wl_display_read_events for that read forever, while the teardown waits for the thread
  // (about one close in twenty on a loaded machine).
  regional_.reset();
  session_end_.reset();
  qt_texts_.reset();
  if (toolkit_ && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    static_cast<void>(toolkit_.release());
  }
  toolkit_.reset();
}

void TApplication::Adopt(TForm& form) {
  if (main_form_ == nullptr) main_form_ = &form;
  TForm::Notices notices;
  notices.drawn = [this] { FormDrawn(); };
  notices.closed = [this, &form] {
    if (main_form_ == &form) Terminate();
  };
  notices.failed = [this](const std::exception_ptr& failure) { HandleException(failure); };
  notices.destroyed = [this, &form] {
    if (main_form_ == &form) main_form_ = nullptr;
  };
  form.SetNotices(std::move(notices));
}

void TApplication::Run() {
  if (main_form_ == nullptr) return;
  terminated_ = false;
  main_form_->Show();
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TApplication::EndOfSession() {
  char bytes[16];
  while (::read(session_end_pipe[0], bytes, sizeof bytes) > 0) {
  }
  // Without a main form (start-up's error box) the event loop just ends.
  if (main_form_ != nullptr) {
    main_form_->Close();
  } else {
    Terminate();
  }
}

void TApplication::HandleException(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& e) {
  std::string message = e.what();
  if (!message.empty() && message.back() != '.') message += '.';
  QWidget* parent = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                  QString::fromStdString(message), QMessageBox::Ok, parent);
  box.exec();
}

int ShowStartupException(const std::exception_ptr& failure) {
  std::string class_name = "Exception";
  std::string message;
  const void* address = nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const ELayoutError& e) {  // EReadError, EResNotFound: the box names the class
    class_name = ExceptionClassName(e);
    message = e.what();
    address = e.Address();
  } catch (const std::exception& e) {
    class_name = ExceptionClassName(e);
    message = e.what();
  } catch (...) {
    message = "Unknown exception";
  }
  if (!message.empty() && message.back() != '.') message += '.';

  // The code address as an offset into the module that holds it, the same in every run.
  std::string module = TitleFromExecutable(ExecutablePath(nullptr));
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (address != nullptr && ::dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_fname != nullptr) {
      std::string_view file = info.dli_fname;
      if (const auto slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
      if (!file.empty()) module = std::string(file);
    }
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(offset));
  const std::string text =
      "Exception " + class_name + " in module " + module + " at " + hex + ".\n" + message;
  std::fprintf(stderr, "%s\n", text.c_str());
  if (qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  }
  return 1;
}

}  // namespace vcl
