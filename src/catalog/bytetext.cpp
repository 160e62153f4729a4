/*
 * Converts between byte text and QString. DecodeByteText tries the cheap ASCII check first, then a
 * strict UTF-8 check, and only then falls back to the Windows-1252 table, so each byte string
 * takes exactly one of the three paths. AppendUtf8 goes the other way: it writes UTF-16 text
 * straight into a tail reserved at the end of the byte array, then trims that tail to what was
 * written.
 */
#include "catalog/bytetext.h"

#include <QByteArray>

#include <cstring>

namespace vgc {

namespace {

// Windows-1252 characters for 0x80..0x9F; 0 marks the five undefined bytes, kept as C1 controls.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

bool IsAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    // Eight bytes are tested per step. memcpy avoids an unaligned read, and the mask tests the top
    // bit of every byte at once, so any byte at or above 0x80 fails the whole word.
    for (; end - p >= 8; p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    // Handles the 0 to 7 bytes left over after the word loop.
    for (; p != end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

bool IsValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p != end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, 0xF5 and above would
        // give values past U+10FFFF, and 0x80..0xBF are continuation bytes, so all of these fail.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte plus `extra` continuation bytes must fit: with 2 bytes left and extra 2,
        // the sequence is cut off and the text is invalid.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Example: E2 82 AC gives cp = 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QString FromWindows1252(QByteArrayView bytes)
{
    // Each input byte gives exactly one UTF-16 unit, so the string is sized up front and filled in
    // place.
    QString s(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Only 0x80..0x9F are looked up, and a zero entry falls back to the byte's own value;
        // every other byte maps to the same code point, as in Latin-1.
        out[i] = (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80]) ? kCp1252High[c - 0x80] : char16_t(c);
    }
    return s;
}

QString DecodeByteText(QByteArrayView bytes)
{
    // ASCII is valid in both encodings, and the Latin-1 conversion gives the same result faster.
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return FromWindows1252(bytes);
}

qsizetype AppendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // Three bytes per UTF-16 unit is the worst case: a BMP character needs at most 3, and a
    // surrogate pair's 4 bytes come from 2 units, so writing never passes the reserved end.
    out.resize(start + text.size() * 3);
    auto *dst = reinterpret_cast<unsigned char *>(out.data() + start);
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p != end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *dst++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            *dst++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate followed by a low one is combined. Example: D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
                // A pair takes 2 input units and 4 output bytes, within the 6 reserved.
                *dst++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *dst++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *dst++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                continue;
            }
            // A lone or reversed surrogate becomes U+FFFD, which falls through to the three-byte
            // form below.
            c = 0xFFFD;
        }
        *dst++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *dst++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    const qsizetype written = reinterpret_cast<char *>(dst) - (out.data() + start);
    // Shrinks the array from the reserved worst case back to the bytes actually written.
    out.resize(start + written);
    return written;
}

} // namespace vgc
