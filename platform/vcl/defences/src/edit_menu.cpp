#include "defences/edit_menu.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>

#include "defences/clipboard.h"

namespace vcl {
namespace {

// An item as the toolkit adds it: its caption in the toolkit's translation, the shortcut after
// a tab (unless the application shows none in context menus), the theme's icon of that name
// where the theme has one, and its name as the item's object name (as Qt 6.8 names them).
QAction* AddItem(QMenu& menu, const char* caption, const char* name,
                 QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey,
                 const char* icon_name = nullptr) {
  QString text = QCoreApplication::translate("QLineEdit", caption);
  if (shortcut != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) {
    text += u'\t' + QKeySequence(shortcut).toString(QKeySequence::NativeText);
  }
  QAction* action = menu.addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(icon_name ? icon_name : name));
  if (!icon.isNull()) action->setIcon(icon);
  return action;
}

}  // namespace

std::unique_ptr<QMenu> StandardContextMenu(QLineEdit& edit, const MenuEdits& edits) {
  auto menu = std::make_unique<QMenu>(&edit);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool editable = !edit.isReadOnly();
  // The field shows every text it holds, the long ones too (drawn without the toolkit).
  const bool copyable = edit.hasSelectedText();
  if (editable) {
    QAction* undo = AddItem(*menu, "&Undo", "edit-undo", QKeySequence::Undo);
    undo->setEnabled(edits.history && edit.isUndoAvailable());
    QObject::connect(undo, &QAction::triggered, &edit, &QLineEdit::undo);
    QAction* redo = AddItem(*menu, "&Redo", "edit-redo", QKeySequence::Redo);
    redo->setEnabled(edits.history && edit.isRedoAvailable());
    QObject::connect(redo, &QAction::triggered, &edit, &QLineEdit::redo);
    menu->addSeparator();
    QAction* cut = AddItem(*menu, "Cu&t", "edit-cut", QKeySequence::Cut);
    cut->setEnabled(copyable);
    QObject::connect(cut, &QAction::triggered, &edit, edits.cut);
  }
  QAction* copy = AddItem(*menu, "&Copy", "edit-copy", QKeySequence::Copy);
  copy->setEnabled(copyable);
  QObject::connect(copy, &QAction::triggered, &edit, edits.copy);
  if (editable) {
    QAction* paste = AddItem(*menu, "&Paste", "edit-paste", QKeySequence::Paste);
    paste->setEnabled(clipboard::HasText(QClipboard::Clipboard));
    QObject::connect(paste, &QAction::triggered, &edit, edits.paste);
    QAction* erase = AddItem(*menu, "Delete", "edit-delete");
    erase->setEnabled(!edit.text().isEmpty() && edit.hasSelectedText());
    QObject::connect(erase, &QAction::triggered, &edit, edits.erase);
  }
  menu->addSeparator();
  QAction* all =
      AddItem(*menu, "Select All", "select-all", QKeySequence::SelectAll, "edit-select-all");
  all->setEnabled(!edit.text().isEmpty() && edit.selectionLength() != edit.text().size());
  QObject::connect(all, &QAction::triggered, &edit, &QLineEdit::selectAll);
  return menu;
}

}  // namespace vcl
