// The application object: the desktop connection, the title, the main form, the event loop
// and the error boxes.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "vcl/forms.h"

class QApplication;
class QSocketNotifier;
class QTranslator;

namespace regional {
class RegionalSettings;
}

namespace vcl {

// The application object: the desktop connection, the title, the main form and the event loop.
// The toolkit's application object, when this one made it, outlives the forms.
class TApplication : public TComponent {
 public:
  // Connects to the desktop (or takes the toolkit's application object when one exists
  // already) and derives the title from the executable's file name. The program takes no
  // command line: of `argv` only the program's name is used, so none of the toolkit's options
  // apply (its environment variables do). Without a display to connect to it says so on
  // standard error and ends the process with exit code 1. Where it makes the toolkit's object
  // (the program's case), the end of the session (SIGTERM, SIGHUP) closes the main form from
  // then on, as its close box does.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize() {}

  // Creates a form owned by the application; the first one created is the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto* form = new Form(this);
    reference = form;
    Adopt(*form);
  }

  // Shows the main form and dispatches events until told to end.
  void Run();
  // Ends the event loop once control is back in it.
  void Terminate();

 private:
  // Takes a new form's notices: the first form without a main form becomes the main form,
  // whose closing ends the event loop; a failure in a handler of the form's controls is shown.
  void Adopt(TForm& form);
  // Shows `failure`, which escaped an event handler, in an error box titled with the title (an
  // unknown kind as "Unknown exception").
  void HandleException(const std::exception_ptr& failure);
  // Start-up leaves reading the user's regional settings until the first window has been
  // drawn, so that the window shows as soon as it can (input that comes before that reads them
  // first: regional::RegionalSettings::Prepare). FormDrawn() is a form's word that it was
  // drawn, and schedules the reading for the next turn of the event loop, once, and with it the
  // icon's other sizes.
  void FormDrawn();
  void ShowException(const std::exception& e);
  // Sets the application's icon from the first `sizes` of its sizes (the first is 32 by 32).
  void SetIcon(std::size_t sizes);
  // SIGTERM or SIGHUP came: closes the main form, as its close box does.
  void EndOfSession();

  std::unique_ptr<QApplication> toolkit_;  // the toolkit's application object, if this one made it
  std::unique_ptr<QTranslator> qt_texts_;  // the toolkit's texts in the user's language
  std::unique_ptr<QSocketNotifier> session_end_;  // hears of the end of the session
  std::unique_ptr<regional::RegionalSettings> regional_;
  TForm* main_form_ = nullptr;
  std::string title_;
  bool terminated_ = false;
  bool finish_posted_ = false;  // the reading of the regional settings is scheduled
};

// The one application object, set while it exists.
extern TApplication* Application;

// The title the platform derives from an executable's path: the file name without its folder,
// cut at its first full stop, every character after the first in lower case.
std::string TitleFromExecutable(std::string_view path);

// The path of the running executable.
std::string ExecutablePath(const char* argv0);

// Shows a failure that ended start-up ("Application Error" box naming its class, the module,
// the code address and the message) and gives the process's exit code, 1.
int ShowStartupException(const std::exception_ptr& failure);

}  // namespace vcl
