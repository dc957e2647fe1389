// Defence against a clipboard holder that never answers (the window frozen 15 s a paste on
// X11): a paste's text asked of the holder with a bounded wait.
//
// The fault: on X11 the toolkit's clipboard waits up to 5 s for each answer of the program that
// holds the clipboard or the selection, on the window's thread, and a paste asks it several
// times: a holder that does not answer (hung, or stopped in a debugger) froze the window 15 s
// a paste. Seen with any X11 program stopped while it holds the clipboard (the tests hold it
// with a client of their own, stopped).
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2. Without it e2e.clipboard's
// test_a_holder_that_does_not_answer fails; e2e.wayland_hangs checks the Wayland side, which
// the toolkit reads itself (its waits are bounded there).
// It can go when the toolkit's X11 clipboard bounds its wait to about a second.
//
// A holder that does not answer costs a paste about a second, never the window.
#pragma once

#include <QClipboard>
#include <QString>

namespace vcl::clipboard {

// The text of the clipboard (or of the selection) as the toolkit reads it; empty when there is
// none, or when its holder does not answer within about a second.
QString Text(QClipboard::Mode mode);

// Whether the clipboard (or the selection) offers text, asked with the same bounded wait: what
// the context menu's Paste is enabled by.
bool HasText(QClipboard::Mode mode);

// Whether the reading is left to the toolkit: off X11 (on Wayland its own waits are bounded, and
// Text() reads once), and for what the program holds itself, which asks nobody. The toolkit's
// own paste is then as quick as Text(): it keeps what it has read of a holder's offer.
bool ToolkitReads(QClipboard::Mode mode);

}  // namespace vcl::clipboard
