// The text that a paste takes from the clipboard or the X11 selection, asked of the program that
// holds it with a bounded wait: a holder that does not answer (hung, or stopped in a debugger)
// costs a paste about a second, never the window.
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
