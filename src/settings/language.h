#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vgc {

// The information block of a language file.
struct LanguageInfo
{
    QString Name = QStringLiteral("?"); // "?" when the file has no information block
    QString LocalName;
    QString Version;
    QString Authors;  // name|mail|name|mail...
    QString Comments; // "|" stands for a line break
    QString Icon;     // BMP file bytes in Base64
    QString Encoding;

    QByteArray iconBytes() const { return QByteArray::fromBase64(Icon.toLatin1()); }
};

// The Windows code page that a language file's Encoding names (letter case ignored); 0 for
// names outside the table, which mean the system's default (UTF-8, else Windows-1252).
int CodePageOfEncoding(const QString &encoding);

// Text of a language file: lines end at CR LF, CR or LF; the bytes are decoded in the code page
// of the Encoding key of its information block.
struct LanguageText
{
    QStringList lines;
    LanguageInfo info;
};
LanguageText ParseLanguageText(const QByteArray &bytes);
// An unreadable file gives no lines and the "?" information.
LanguageText ReadLanguageFile(const QString &path);

// The information block of already decoded lines: from the first "[FileInformation]" line to the
// first empty line.
LanguageInfo ParseLanguageInfo(const QStringList &lines);

// The language files (*.lng) of a folder with their information, sorted by Name.
struct LanguageEntry
{
    QString fileName; // with extension, without folder
    LanguageInfo info;
};
QList<LanguageEntry> ListLanguageFiles(const QString &folder);
// The program's language files: the user's and the shipped ones (the user's file of a name wins).
QList<LanguageEntry> ListLanguageFiles();

// The help file of a language: its file with the extension ".chm", else English.chm in the
// Languages folder of the program.
QString HelpFilePath(const QString &languageFilePath);

} // namespace vgc
