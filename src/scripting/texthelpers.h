#pragma once

// Helpers that scripts use on the text of web pages. Script strings are UTF-8 bytes: helpers
// that work on bytes (percent-encoding) do so, helpers about letters work on characters.

#include <QByteArray>

namespace vgc {

// "&eacute;", "&#233;", "&#xE9;" -> "é" (UTF-8). One pass; an "&" stays when no ";" follows it or
// a blank comes first. A name that is not known stays as written.
QByteArray DecodeEntities(const QByteArray &text);
// Drops everything from each "<" up to and including the next ">" (the rest after a lone "<").
QByteArray RemoveTags(const QByteArray &text);
// Bytes 33..128 stay except # % * < > [ ]; every other byte becomes %XX.
QByteArray UrlEncode(const QByteArray &text);
// %XX becomes the byte; an escape that is not hexadecimal, or %00, is dropped. "+" stays.
QByteArray UrlDecode(const QByteArray &text);
// The first character in upper case by the user's locale.
QByteArray UpFirstLetter(const QByteArray &text);
// The first character and each one after a character of `delimiters` in upper case.
QByteArray MixedCase(const QByteArray &text, const QByteArray &delimiters);
// Script text is already UTF-8.
QByteArray Utf8FromText(const QByteArray &text);
// Valid UTF-8 unchanged; malformed input gives empty text.
QByteArray TextFromUtf8(const QByteArray &text);

} // namespace vgc
