// The program entry: floating-point settings, the application object, the main window, the
// event loop.
#include <QGuiApplication>

#include <exception>

#include "Unit1.h"
#include "rtl/fpu.h"
#include "vcl/application.h"

int main(int argc, char** argv) {
  // 1. The runtime: the floating-point settings that the calculation relies on, before any
  //    window exists; the application object, which derives the title.
  rtl::Set8087CW(rtl::kDefault8087CW);
  // The installed desktop entry's id: Wayland's app_id, and what docks match the window by.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ohmcalc.Ohmcalc"));
  vcl::TApplication application(argc, argv);
  try {
    // 2. Nothing to initialise.
    vcl::Application->Initialize();
    // 3. The main window, from its stored layout; still hidden.
    vcl::Application->CreateForm(Form1);
  } catch (...) {
    // The window cannot be built: the error box, no window, exit code 1.
    return vcl::ShowStartupException(std::current_exception());
  }
  // 4. Show the window and dispatch events until it closes.
  vcl::Application->Run();
  // 5. The application object frees the window with its controls on the way out.
  return 0;
}
