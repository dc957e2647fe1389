// The entry field's context menu.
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
