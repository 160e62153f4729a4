#pragma once

#include <QImage>
#include <QString>

namespace vgc {

class Game;

// The picture decoded for display; a null image when there is none or it cannot be decoded.
struct PictureView
{
    QImage image;
    bool hasPicture = false; // the game refers to a picture, whether or not it decodes
    bool stored = false;
    QString typeName;        // stored pictures
    QString path;            // linked pictures: the resolved file
    qint64 size = -1;
};
PictureView LoadPictureView(const Game &game, const QString &catalogFolder);

} // namespace vgc
