#pragma once

#include <QRect>

class QWidget;

namespace vgc {

// A saved window rectangle made to fit the screen it opens on: no larger than the available area
// (a size saved at another scaling can exceed it), no smaller than `minimum` where the screen allows,
// and moved so the title bar stays reachable. An invalid position centres the window.
QRect FitToScreen(const QRect &saved, const QRect &available, const QSize &minimum);

// Resizes (and, when `keepPosition`, moves) `w` to `saved` fitted to the screen `w` is on.
void ApplyFittedGeometry(QWidget *w, const QRect &saved, bool keepPosition);

} // namespace vgc
