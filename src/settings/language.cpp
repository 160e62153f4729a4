/*
 * Reads the program's translation files. Each file is split into lines, and its information block
 * is parsed once on a Latin-1 view to learn the Encoding key. The bytes are then decoded in that
 * code page, or in UTF-8 or Windows-1252 when no known code page applies, and the block is parsed
 * again from the decoded text. Listing functions read every *.lng file of a folder and sort the
 * entries by their Name. HelpFilePath pairs a language file with its help file.
 */
#include "settings/language.h"

#include "catalog/appinfo.h"
#include "catalog/bytetext.h"
#include "catalog/localeutil.h"
#include "settings/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace vgc {

namespace {

// A terminator ends a line and is not kept. Example: "a\r\nb\n\nc" gives "a", "b", "" and "c". The
// empty lines are kept because an empty line ends the information block.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        // Treats CR LF as one terminator, so it does not produce an extra empty line.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a terminator is kept; a trailing terminator adds no empty line.
    if (start < n)
        lines.append(bytes.mid(start));
    return lines;
}

bool isInfoHeader(const QString &line)
{
    return line.trimmed().compare(QLatin1String("[FileInformation]"), Qt::CaseInsensitive) == 0;
}

// Covers only the code pages that CodePageOfEncoding can return; 0 or any other number gives null,
// and the caller then guesses between UTF-8 and Windows-1252.
const char *codecOfCodePage(int codePage)
{
    switch (codePage) {
    case 874: return "windows-874";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 936: return "windows-936";
    case 950: return "windows-950";
    case 949: return "windows-949";
    case 932: return "windows-932";
    default: return nullptr;
    }
}

} // namespace

int CodePageOfEncoding(const QString &encoding)
{
    static const struct
    {
        const char *name;
        int codePage;
    } table[] = {
        {"windows-874", 874},   {"iso-8859-11", 874}, {"windows-1250", 1250}, {"iso-8859-2", 1250}, {"windows-1251", 1251},
        {"windows-1252", 1252}, {"iso-8859-1", 1252}, {"windows-1253", 1253}, {"iso-8859-7", 1253}, {"windows-1254", 1254},
        {"iso-8859-9", 1254},   {"windows-1255", 1255}, {"iso-8859-8", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
        {"iso-8859-13", 1257},  {"windows-1258", 1258}, {"gb2312", 936},      {"euc-cn", 936},        {"big5", 950},
        {"euc-kr", 949},        {"shift_jis", 932},
    };
    // The name is trimmed and compared without regard to case, so " ISO-8859-2" gives 1250.
    const QString name = encoding.trimmed();
    for (const auto &e : table)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.codePage;
    return 0;
}

LanguageInfo ParseLanguageInfo(const QStringList &lines)
{
    LanguageInfo info;
    qsizetype i = 0;
    while (i < lines.size() && !isInfoHeader(lines[i]))
        ++i;
    // Without a header the default information is returned, with Name "?".
    if (i == lines.size())
        return info;
    // A file that has a header but no Name key gets an empty Name instead of "?".
    info.Name.clear();
    // The block runs from the line after the header to the first blank line or the end of the
    // file; lines without '=' and unknown keys are skipped.
    for (++i; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = lines[i].left(eq).trimmed();
        const QString value = lines[i].mid(eq + 1).trimmed();
        QString *target = nullptr;
        if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            target = &info.Name;
        else if (key.compare(QLatin1String("LocalName"), Qt::CaseInsensitive) == 0)
            target = &info.LocalName;
        else if (key.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
            target = &info.Version;
        else if (key.compare(QLatin1String("Authors"), Qt::CaseInsensitive) == 0)
            target = &info.Authors;
        else if (key.compare(QLatin1String("Comments"), Qt::CaseInsensitive) == 0)
            target = &info.Comments;
        else if (key.compare(QLatin1String("Icon"), Qt::CaseInsensitive) == 0)
            target = &info.Icon;
        else if (key.compare(QLatin1String("Encoding"), Qt::CaseInsensitive) == 0)
            target = &info.Encoding;
        // The first non-empty value of a key wins. An empty value leaves the field open for a
        // later line with the same key.
        if (target && target->isEmpty())
            *target = value;
    }
    return info;
}

LanguageText ParseLanguageText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    bool utf8Bom = false;
    // A UTF-8 byte order mark is stripped here, and its presence later overrides the Encoding key.
    if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
        utf8Bom = true;
    }
    const QList<QByteArray> raw = splitLines(data);

    // The Encoding key is plain ASCII, so the block can be read before the code page is known.
    QStringList latin;
    latin.reserve(raw.size());
    for (const QByteArray &line : raw)
        latin.append(QString::fromLatin1(line));
    // This first pass only looks at Encoding; all other fields are read again from the properly
    // decoded lines.
    const QString encoding = ParseLanguageInfo(latin).Encoding;

    // With a byte order mark, or an Encoding outside the table, codec is null.
    const char *codec = utf8Bom ? nullptr : codecOfCodePage(CodePageOfEncoding(encoding));
    LanguageText result;
    result.lines.reserve(raw.size());
    if (codec) {
        // Stateless decoding handles each line on its own. When Qt cannot provide this codec, each
        // line goes through DecodeByteText instead.
        QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
        for (const QByteArray &line : raw)
            result.lines.append(decoder.isValid() ? QString(decoder.decode(line)) : DecodeByteText(line));
    } else {
        // The system's code page: UTF-8, or Windows-1252 for older files, judged on the whole file.
        const bool utf8 = IsValidUtf8(data);
        for (const QByteArray &line : raw)
            result.lines.append(utf8 ? QString::fromUtf8(line) : FromWindows1252(line));
    }
    // The second parse gives Name, LocalName and the other fields in the right script, since
    // Latin-1 would garble non-Western text.
    result.info = ParseLanguageInfo(result.lines);
    return result;
}

LanguageText ReadLanguageFile(const QString &path)
{
    QFile file(path);
    // An unopenable file gives a default-constructed LanguageText: no lines and Name "?".
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseLanguageText(file.readAll());
}

namespace {

QList<LanguageEntry> languageEntries(const QStringList &paths)
{
    QList<LanguageEntry> entries;
    for (const QString &path : paths)
        entries.append({QFileInfo(path).fileName(), ReadLanguageFile(path).info});
    // Stable sorting keeps files with equal Names in the order of the given paths.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LanguageEntry &a, const LanguageEntry &b) { return CompareText(a.info.Name, b.info.Name) < 0; });
    return entries;
}

} // namespace

QList<LanguageEntry> ListLanguageFiles(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    // Only readable files are listed, in file-name order, which decides ties in the Name sort.
    for (const QString &name : dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name))
        paths << dir.filePath(name);
    return languageEntries(paths);
}

QList<LanguageEntry> ListLanguageFiles()
{
    return languageEntries(ListDataFiles(QStringLiteral("Languages"), {QStringLiteral("*.lng")}));
}

QString HelpFilePath(const QString &languageFilePath)
{
    if (!languageFilePath.isEmpty()) {
        const QFileInfo info(languageFilePath);
        // completeBaseName drops only the last extension: "x/pt.br.lng" looks for "x/pt.br.chm".
        const QString help = info.dir().filePath(info.completeBaseName() + QLatin1String(".chm"));
        if (QFileInfo::exists(help))
            return help;
    }
    // Used for an empty path, or when the language has no .chm file next to it.
    return ProgramFolder() + QLatin1String("Languages/English.chm");
}

} // namespace vgc
