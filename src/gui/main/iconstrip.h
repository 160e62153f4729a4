#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace vgc {

// A tool-bar icon set from the Toolbars folder: one horizontal strip of square icons whose size
// is the strip's height; the colour of the top-left pixel is transparent.
QList<QImage> SplitIconStrip(const QImage &strip);

// The normal-state copy of an icon by the preference ColorType: 1 grey, 2 light blend, 3 dark
// blend, 4 (and 0) unchanged. Transparent pixels stay transparent.
QImage RecolourIcon(const QImage &icon, int colorType);

// Icons of the strip file, pointed-at state as drawn and normal state recoloured; empty when the
// file is missing or cannot be read.
QList<QIcon> LoadIconStrip(const QString &path, int colorType);

} // namespace vgc
