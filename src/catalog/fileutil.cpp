/*
 * Provides file helpers: names made safe or unique, picture-type detection from leading bytes or
 * extension, readable failure text, and relative-path resolution. Clock milliseconds from
 * tickCount supply the number used for both an empty file name and a unique name.
 */
#include "catalog/fileutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace vgc {

namespace {

// Milliseconds of the monotonic clock, like a system tick count.
qint64 tickCount()
{
    // Milliseconds since the monotonic clock's own reference, not since this timer started.
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

} // namespace

QString ValidFileName(const QString &s)
{
    if (s.isEmpty()) {
        // The pause makes two calls in a row in one thread yield different numbers.
        QThread::msleep(50);
        return QString::number(tickCount());
    }
    QString r = s;
    for (QChar &c : r) {
        // Each character maps to one character, so the length is kept. Example: "Q: A/B?" becomes
        // "Q- A-B.".
        switch (c.unicode()) {
        case u'?':
            c = u'.';
            break;
        case u'\\':
        case u'/':
        case u'|':
        case u':':
        case u'<':
        case u'>':
        case u'*':
        case 0x00A6:
            c = u'-';
            break;
        case u'"':
            c = u'\'';
            break;
        default:
            if (c.unicode() < 32)
                c = u' ';
            break;
        }
    }
    return r;
}

QString UniqueFileName(const QString &name, const QString &sep)
{
    if (!QFileInfo::exists(name))
        return name;
    const QFileInfo info(name);
    // The suffix is the part after the last dot, taken with its dot.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // The stem keeps any folder part. Example: "pics/cover.jpg" with sep "_" tries
    // "pics/cover_<ms>.jpg".
    const QString stem = name.left(name.size() - suffix.size());
    QString candidate = name;
    while (QFileInfo::exists(candidate)) {
        // A random 1–24 ms pause changes the clock value between tries. The loop has no attempt
        // limit and runs until a free name is found.
        QThread::msleep(QRandomGenerator::global()->bounded(1, 25));
        candidate = stem + sep + QString::number(tickCount()) + suffix;
    }
    return candidate;
}

qint64 FileSizeOf(const QString &path)
{
    const QFileInfo info(path);
    // -1 for a missing file, so an existing empty file (0) is told apart.
    return info.exists() ? info.size() : -1;
}

PictureType PictureKind(const QByteArray &head, const QString &extension, PictureType preset)
{
    // Searches the first ten bytes for these substrings at any position. A JPEG without the JFIF
    // marker therefore falls through to the extension check.
    const QByteArray first = head.left(10);
    if (first.contains("PNG"))
        return PictureType::Png;
    if (first.contains("JFIF"))
        return PictureType::Jpeg;
    if (first.contains("GIF"))
        return PictureType::Gif;
    // The extension is expected with its dot, compared in lower case (".JPG" works).
    const QString ext = extension.toLower();
    if (ext == QLatin1String(".jpe") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpg"))
        return PictureType::Jpeg;
    if (ext == QLatin1String(".gif"))
        return PictureType::Gif;
    if (ext == QLatin1String(".png"))
        return PictureType::Png;
    return preset;
}

PictureType PictureSignature(const QByteArray &head)
{
    // Checks exact signatures at offset 0, stricter than the substring test in PictureKind.
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureType::Png;
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureType::Jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureType::Gif;
    return PictureType::Unknown;
}

PictureType PictureKind(QIODevice &stream, const QString &extension, PictureType preset)
{
    QByteArray head;
    // A sequential device cannot seek, so it peeks without consuming. A random-access device reads
    // from the start and then returns to its earlier position.
    if (stream.isSequential()) {
        head = stream.peek(10);
    } else {
        const qint64 pos = stream.pos();
        stream.seek(0);
        head = stream.read(10);
        stream.seek(pos);
    }
    return PictureKind(head, extension, preset);
}

QString PictureExtension(PictureType type)
{
    switch (type) {
    case PictureType::Png:
        return QStringLiteral(".png");
    case PictureType::Jpeg:
        return QStringLiteral(".jpg");
    case PictureType::Gif:
        return QStringLiteral(".gif");
    default:
        return QString();
    }
}

QString FileErrorText(const QIODevice &file)
{
    // errno is saved before errorString() runs, since that call could overwrite it.
    const int code = errno;
    const QString text = file.errorString();
    // Qt's own text is preferred unless it is empty or the generic "Unknown error".
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    return code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : text;
}

QString ResolvePath(const QString &path, const QString &baseFolder)
{
    // An empty path, an empty base or an absolute path is returned unchanged.
    if (path.isEmpty() || baseFolder.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    QString p = path;
    // Backslashes become slashes so relative links written with them still resolve. cleanPath
    // folds "." and "..". Example: "pics\a.jpg" against "/home/u/cat" gives
    // "/home/u/cat/pics/a.jpg".
    p.replace(u'\\', u'/');
    return QDir::cleanPath(QDir(baseFolder).absoluteFilePath(p));
}

} // namespace vgc
