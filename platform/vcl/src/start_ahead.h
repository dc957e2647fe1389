// Parts of the toolkit's start that need nothing of the window's thread, done on a thread of
// their own while the window's thread waits for the desktop's buses and connects to its display.
#pragma once

#include <thread>

namespace vcl {

// Starts them where the C library lets a thread read the environment while another changes it:
// the X11 platform's library is loaded, and fontconfig reads its configuration. The thread they
// run on, to be joined before the first form is made; none where they are not done ahead or no
// thread could be made (the toolkit then does the same work itself, when it needs it).
std::jthread StartAhead();

}  // namespace vcl
