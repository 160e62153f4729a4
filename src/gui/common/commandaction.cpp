/*
 * Builds one window command: named and bound to the window with a window-wide shortcut, tool tip
 * and status text split from the hint, and an optional theme icon.
 */
#include "gui/common/commandaction.h"

#include "settings/translator.h"

#include <QAction>
#include <QIcon>
#include <QWidget>

namespace vgc {

QAction *MakeCommandAction(QWidget *window, const QString &name, const QString &caption, const QKeySequence &key,
                           const QString &hint, const QString &icon)
{
    auto *a = new QAction(caption, window);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    const HintTexts texts = SplitHint(hint);
    // The caption fallback drops '&', so "&Open" shows as "Open" instead of keeping its mnemonic
    // marker.
    a->setToolTip(texts.tip.isEmpty() ? QString(caption).remove(u'&') : texts.tip);
    a->setStatusTip(texts.status);
    if (!icon.isEmpty())
        a->setIcon(QIcon::fromTheme(icon));
    window->addAction(a);
    return a;
}

} // namespace vgc
