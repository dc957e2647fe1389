// Parts of the toolkit's start that need nothing of the window's thread, done on a thread of
// their own while the window's thread connects to the display.
#pragma once

#include <QByteArray>

#include <thread>

namespace vcl {

// The thread reads the environment (fontconfig does, all through its start), and before glibc
// 2.41 a getenv beside a setenv or an unsetenv is unsafe: it can miss a variable that stays set
// (fontconfig would lose HOME, and the user's own fonts with it) or read an array that is being
// freed. So nothing changes the environment from the construction of this object to Join() or
// Finish(): what the application's start changes there it changes before or after.
class StartAhead {
 public:
  // Starts the thread, where one can be made (else the toolkit does the same work itself, when
  // it needs it). Where the toolkit will take X11, the launcher's startup notice id
  // (DESKTOP_STARTUP_ID), which the X11 platform takes out of the environment as it starts, is
  // taken out first.
  StartAhead();
  StartAhead(const StartAhead&) = delete;
  StartAhead& operator=(const StartAhead&) = delete;

  // Waits until the thread is done: from then on the environment may change.
  void Join();

  // Once the toolkit's application object exists: joins the thread, and ends the launcher's
  // notice of that id when the first window shows, as the X11 platform does with an id of its
  // own finding.
  void Finish();

 private:
  QByteArray startup_id_;
  std::jthread thread_;
};

}  // namespace vcl
