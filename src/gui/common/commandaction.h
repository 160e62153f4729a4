#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace vgc {

// A command of a window: named (language files and tests reach it by name), its shortcut working
// anywhere in the window, the short part of `hint` ("short|long") as its tool tip, or the caption
// when there is none, and the long part in the status bar.
QAction *MakeCommandAction(QWidget *window, const QString &name, const QString &caption, const QKeySequence &key = {},
                           const QString &hint = {}, const QString &icon = {});

} // namespace vgc
