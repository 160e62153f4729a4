/*
 * Fits a saved window rectangle to a screen's available area, clamping the size first and then the
 * position, and applies the result to a widget.
 */
#include "gui/common/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vgc {

QRect FitToScreen(const QRect &saved, const QRect &available, const QSize &minimum)
{
    if (!available.isValid())
        return saved;
    QSize size = saved.size().boundedTo(available.size());
    // Example: a saved 2000x1200 on a 1920x1040 area shrinks to 1920x1040. A minimum larger than
    // the area is cut to the area first, so the screen bound wins.
    size = size.expandedTo(minimum.boundedTo(available.size()));
    QPoint topLeft = saved.topLeft();
    // A saved position of exactly (0, 0) counts as never placed and centres the window.
    const bool placed = saved.x() != 0 || saved.y() != 0;
    if (!placed || !available.intersects(QRect(topLeft, size)))
        topLeft = available.topLeft() + QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2);
    // Keep the whole window, and above all its top edge, on the screen.
    topLeft.setX(qBound(available.left(), topLeft.x(), available.right() + 1 - size.width()));
    topLeft.setY(qBound(available.top(), topLeft.y(), available.bottom() + 1 - size.height()));
    return QRect(topLeft, size);
}

void ApplyFittedGeometry(QWidget *w, const QRect &saved, bool keepPosition)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Without keepPosition only the fitted size is applied; the rectangle built here just keeps it
    // inside the area.
    const QRect fitted = FitToScreen(keepPosition ? saved : QRect(available.topLeft() + QPoint(1, 1), saved.size()), available,
                                     w->minimumSize());
    w->resize(fitted.size());
    if (keepPosition)
        w->move(fitted.topLeft());
}

} // namespace vgc
