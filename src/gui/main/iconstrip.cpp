/*
 * Cuts a horizontal image strip into square tool-bar icons and builds each icon's normal state as
 * a recoloured copy of the pointed-at (as drawn) state.
 */
#include "gui/main/iconstrip.h"

#include <QFileInfo>
#include <QPixmap>

namespace vgc {

QList<QImage> SplitIconStrip(const QImage &strip)
{
    QList<QImage> icons;
    const int size = strip.height();
    // A zero height or a strip narrower than one square yields no icons.
    if (size <= 0 || strip.width() < size)
        return icons;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    // Every pixel matching the top-left colour, not only the border, becomes fully transparent.
    const QRgb transparent = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    // A trailing piece narrower than `size` is dropped: a 50×16 strip gives three icons and skips
    // the last 2 columns.
    for (int x = 0; x + size <= argb.width(); x += size)
        icons.append(argb.copy(x, 0, size, size));
    return icons;
}

QImage RecolourIcon(const QImage &icon, int colorType)
{
    if (colorType < 1 || colorType > 3)
        return icon;
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            int r = qRed(p), g = qGreen(p), b = qBlue(p);
            switch (colorType) {
            case 1:
                // Grey: each channel becomes the integer average, e.g. (200, 100, 0) gives 100.
                r = g = b = (r + g + b) / 3;
                break;
            case 2:
                // About 70% of the colour plus a fixed share of white: channel 0 gives 74 and 255
                // gives 254.
                r = (75 * 255 + 180 * r) / 256;
                g = (75 * 255 + 180 * g) / 256;
                b = (75 * 255 + 180 * b) / 256;
                break;
            default:
                // Same weights toward mid-grey: channel 0 gives 37 and 255 gives 216.
                r = (75 * 128 + 180 * r) / 256;
                g = (75 * 128 + 180 * g) / 256;
                b = (75 * 128 + 180 * b) / 256;
                break;
            }
            line[x] = qRgba(r, g, b, qAlpha(p));
        }
    }
    return out;
}

QList<QIcon> LoadIconStrip(const QString &path, int colorType)
{
    QList<QIcon> icons;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return icons;
    const QImage strip(path);
    for (const QImage &hot : SplitIconStrip(strip)) {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(RecolourIcon(hot, colorType)), QIcon::Normal);
        // The unrecoloured image is used for the Active state, so the icon shows its real colours
        // while pointed at.
        icon.addPixmap(QPixmap::fromImage(hot), QIcon::Active);
        icons.append(icon);
    }
    return icons;
}

} // namespace vgc
