#pragma once

#include <QString>

class QIODevice;

namespace vgc {

// A name safe for a file: characters that paths or shells treat specially are replaced.
// Empty text gives a number taken from the clock.
QString ValidFileName(const QString &s);
// `name` when no such file exists, else name-without-extension + sep + a number + extension.
QString UniqueFileName(const QString &name, const QString &sep);
qint64 FileSizeOf(const QString &path);

// Picture kind from the first bytes ("PNG", "JFIF", "GIF" in them), else from the extension;
// `preset` is returned when neither decides.
enum class PictureType { Unknown, Png, Jpeg, Gif };
PictureType PictureKind(QIODevice &stream, const QString &extension, PictureType preset = PictureType::Unknown);
PictureType PictureKind(const QByteArray &head, const QString &extension, PictureType preset = PictureType::Unknown);
// The kind by the format's own signature at the start of the bytes, ignoring names: the test for
// "is this a picture at all" before a file is taken as one.
PictureType PictureSignature(const QByteArray &head);
// ".png", ".jpg" or ".gif" for a known kind, empty otherwise.
QString PictureExtension(PictureType type);

// The reason a file operation failed, in the system's words: QSaveFile often reports only
// "Unknown error" while errno still holds "No space left on device". Call right after the failure.
QString FileErrorText(const QIODevice &file);

// Resolves a possibly relative path against a base folder without touching the process's
// current directory. An empty base leaves the path as it is.
QString ResolvePath(const QString &path, const QString &baseFolder);

} // namespace vgc
