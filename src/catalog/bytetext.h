#pragma once

#include <QByteArrayView>
#include <QString>

namespace vgc {

// Byte text from older or foreign files: UTF-8 when the bytes are valid UTF-8, else Windows-1252
// (which is Latin-1 with printable characters in 0x80..0x9F), so old Western files open correctly
// and nothing this program writes is lost.
QString DecodeByteText(QByteArrayView bytes);
bool IsAscii(QByteArrayView bytes);
bool IsValidUtf8(QByteArrayView bytes);
QString FromWindows1252(QByteArrayView bytes);

// Appends `text` to `out` as UTF-8 (an unpaired surrogate becomes U+FFFD); returns the byte count.
qsizetype AppendUtf8(QByteArray &out, QStringView text);

} // namespace vgc
