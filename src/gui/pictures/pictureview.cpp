#include "gui/pictures/pictureview.h"

#include "browse/pictureimport.h"
#include "catalog/game.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace vgc {

namespace {

// The Qt image format of a picture extension.
QByteArray decoderOf(const QString &extension)
{
    const QString type = PictureTypeName(extension);
    return type.isEmpty() ? QByteArray() : type.toLower().toLatin1();
}

QImage decode(QIODevice &device, const QByteArray &format)
{
    QImageReader reader(&device, format);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && !format.isEmpty()) {
        // A file whose extension lies (a JPEG named .png) still shows.
        device.seek(0);
        QImageReader any(&device);
        any.setAutoTransform(true);
        image = any.read();
    }
    return image;
}

} // namespace

PictureView LoadPictureView(const Game &game, const QString &catalogFolder)
{
    PictureView view;
    if (game.pictureName().isEmpty())
        return view;
    view.hasPicture = true;
    if (game.hasPictureData()) {
        view.stored = true;
        view.typeName = PictureTypeName(game.pictureName());
        view.size = game.pictureData().size();
        // A stored picture of a type outside the table is not decoded.
        if (view.typeName.isEmpty())
            return view;
        QByteArray data = game.pictureData();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        view.image = decode(buffer, decoderOf(game.pictureName()));
        return view;
    }
    view.path = LinkedPicturePath(game, catalogFolder);
    if (view.path.isEmpty())
        return view;
    QFile f(view.path);
    if (!f.open(QIODevice::ReadOnly))
        return view;
    view.size = f.size();
    view.image = decode(f, decoderOf(u'.' + QFileInfo(view.path).suffix()));
    return view;
}

} // namespace vgc
