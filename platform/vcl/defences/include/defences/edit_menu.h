// Defence against the standard context menu's unbounded question to the clipboard's holder (a
// right click frozen 5 s on X11): the entry field's menu, built with a bounded one.
//
// The fault: the toolkit's standard menu of an entry field (QLineEdit::createStandardContextMenu)
// asks the clipboard for its whole text, with the toolkit's unbounded wait (5 s each time on
// X11), before it is even shown, to enable Paste; a hung clipboard holder then freezes the
// window at every right click. Seen with the same stopped holders as clipboard.h.
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2. Without it e2e.clipboard's
// test_a_holder_that_does_not_answer fails at the menu; window_test contextMenuIsTheStandardOne
// checks that the menu is the toolkit's, item for item. It can go with clipboard.h: when the
// toolkit's clipboard bounds its wait.
#pragma once

#include <functional>
#include <memory>

class QLineEdit;
class QMenu;

namespace vcl {

// What the menu's Cut, Copy, Paste and Delete do: the field's own edits, the same as its keys';
// and whether its Undo and Redo may be offered.
struct MenuEdits {
  std::function<void()> cut, copy, paste, erase;
  bool history = true;
};

// The toolkit's standard context menu of `edit` (QLineEdit::createStandardContextMenu): the same
// items, captions in the toolkit's translation, shortcuts, icons and states, connected to the
// same functions of the field, but for Cut, Copy, Paste and Delete, which do `edits`. Only its
// Paste is enabled by a question to the clipboard's holder that waits at most about a second: the
// toolkit's own asks with an unbounded wait (5 s each time it asks, on X11), before the menu is
// even shown.
std::unique_ptr<QMenu> StandardContextMenu(QLineEdit& edit, const MenuEdits& edits);

}  // namespace vcl
