/*
 * Text and file helpers for the export writers: message placeholders, path splitting on either
 * kind of slash, page writes that replace a target only with a complete copy, a chunked UTF-8
 * writer over QSaveFile, file copies and locale-aware date patterns. The path helpers share
 * fileNameStart and extensionStart, so a dot inside a folder name never counts as an extension.
 */
#include "exporting/exportutil.h"

#include "catalog/fileutil.h"
#include "catalog/localeutil.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vgc {

// Each "%s" or "%d" takes the next argument, and once the arguments run out it gives nothing but
// still counts. "%%" gives one "%", and a "%" before any other character or at the very end is
// copied. Example: "%d of %s" with {"3"} gives "3 of ".
QString FormatMessage(const QString &text, const QStringList &args)
{
    QString result;
    result.reserve(text.size() + 64);
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size()) {
            const QChar k = text[i + 1];
            if (k == u's' || k == u'd') {
                result += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (k == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

namespace {

qsizetype fileNameStart(const QString &path)
{
    // Either separator counts. With neither one present, lastIndexOf gives -1 and the name starts
    // at 0.
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash + 1;
}

qsizetype extensionStart(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension, while
    // ".hidden" has dot 0 and its whole name counts as the extension.
    return dot >= fileNameStart(path) ? dot : -1;
}

} // namespace

QString FileExtension(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString StripExtension(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? path : path.left(dot);
}

QString ReplaceExtension(const QString &path, const QString &extension)
{
    return StripExtension(path) + extension;
}

QString FileNamePart(const QString &path)
{
    return path.mid(fileNameStart(path));
}

bool WritePageFile(const QString &fileName, const QByteArray &bytes, QString *error)
{
    auto failed = [error](const QFile &f) {
        if (error)
            *error = FileErrorText(f);
        return false;
    };
    // Nothing to keep when the file is new: write it in place, and take it away again on failure.
    QFile direct(fileName);
    // NewOnly fails when the file exists, so this branch only ever creates a file. A short write
    // or a failed flush removes the partial file.
    if (direct.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (direct.write(bytes) == bytes.size() && direct.flush())
            return true;
        failed(direct);
        direct.close();
        direct.remove();
        return false;
    }
    // The open failed although there is no file, so another name would not help; the error comes
    // from this QFile.
    if (!direct.exists())
        return failed(direct);

    // Replacing: a fresh name next to the target, renamed over it once complete.
    QFile temp;
    // Up to 100 random base-36 suffixes are tried. A name that is already taken is retried, while
    // a failure on a free name stops the loop, since any other name would fail the same way.
    for (int attempt = 0; attempt < 100 && !temp.isOpen(); ++attempt) {
        temp.setFileName(fileName + QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate(), 0, 36));
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !temp.exists())
            break;
    }
    // When no attempt opened a file, ok is false and the error text comes from the last attempt's
    // QFile.
    bool ok = temp.isOpen() && temp.write(bytes) == bytes.size() && temp.flush();
    if (!ok)
        failed(temp);
    temp.close();
    // The complete temporary file is renamed over the target through the C library, and its errno
    // text becomes the error.
    if (ok && std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0) {
        ok = false;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // After any failure the temporary file is removed, so no ".~" file is left beside the target.
    if (!ok && temp.exists())
        temp.remove();
    return ok;
}

TextFileWriter::TextFileWriter(const QString &fileName)
    : m_file(fileName)
{
}

bool TextFileWriter::open()
{
    // One chunk plus a quarter, because flushIfFull flushes only after the text has passed kChunk,
    // and one appended piece can go past it.
    m_text.reserve(kChunk + (kChunk >> 2));
    return m_file.open(QIODevice::WriteOnly);
}

bool TextFileWriter::flush()
{
    // requiredSpace gives the largest possible UTF-8 size; the number of bytes actually written is
    // taken from the end pointer.
    m_bytes.resize(m_encoder.requiredSpace(m_text.size()));
    char *end = m_encoder.appendToBuffer(m_bytes.data(), m_text);
    const qint64 n = end - m_bytes.constData();
    m_text.resize(0);
    return m_file.write(m_bytes.constData(), n) == n;
}

QString TextFileWriter::errorString() const
{
    return FileErrorText(m_file);
}

bool TextFileWriter::commit()
{
    // When the last flush fails, commit is never reached, so the target is not replaced.
    return flush() && m_file.commit();
}

bool CopyFileOver(const QString &source, const QString &target)
{
    const QFileInfo from(source), to(target);
    if (!from.isFile())
        return false;
    // Canonical paths find the same file reached through different paths or links. Copying a file
    // onto itself counts as success and rewrites nothing.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The whole source is read into memory and written through WritePageFile, so the target is
    // replaced only by a complete copy.
    return WritePageFile(target, in.readAll());
}

bool CopyFileIfAbsent(const QString &source, const QString &target)
{
    // An existing target gives false, the same answer as a failed copy.
    if (QFileInfo::exists(target))
        return false;
    return CopyFileOver(source, target);
}

QString FormatDatePattern(const QDate &date, const QString &pattern)
{
    const UserLocale &ul = userLocale();
    if (pattern.isEmpty())
        return ul.locale.toString(date, ul.shortDateFormat);
    // "/" becomes the first character of the short date format that is neither a letter nor a
    // quote, or "/" when there is none: "dd.MM.yyyy" gives ".".
    QChar separator = u'/';
    for (QChar c : ul.shortDateFormat) {
        if (!c.isLetter() && c != u'\'') {
            separator = c;
            break;
        }
    }
    QString out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        // Quoted text runs to the matching quote, or to the end of the pattern when it is not
        // closed; the quotes themselves are dropped. Example: "yyyy'-'mm" keeps the "-".
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(pattern).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == u'/') {
            out += separator;
            ++i;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower != u'y' && lower != u'm' && lower != u'd') {
            out += c;
            ++i;
            continue;
        }
        // Letters count in either case, and a run of the same letter makes one field, so "YY" and
        // "yy" are alike and "yyy" gives a four-digit year.
        qsizetype run = 1;
        while (i + run < n && pattern[i + run].toLower() == lower)
            ++run;
        i += run;
        if (lower == u'y') {
            // Example: 2007 with "yy" gives "07", and with "yyyy" gives "2007".
            out += run <= 2 ? QString::number(date.year() % 100).rightJustified(2, u'0')
                            : QString::number(date.year()).rightJustified(4, u'0');
        } else if (lower == u'm') {
            if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += QString::number(date.month()).rightJustified(2, u'0');
            else
                out += ul.locale.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else {
            // A run of five or more "d" gives the whole short date.
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += QString::number(date.day()).rightJustified(2, u'0');
            else if (run == 3)
                out += ul.locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (run == 4)
                out += ul.locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else
                out += ul.locale.toString(date, ul.shortDateFormat);
        }
    }
    return out;
}

QString ReplaceLineBreaks(const QString &text, const QString &with)
{
    // A text without CR comes back unchanged. Only CR LF pairs are replaced, so a lone CR or LF
    // stays.
    if (!text.contains(u'\r'))
        return text;
    QString r = text;
    r.replace(QLatin1String("\r\n"), with);
    return r;
}

} // namespace vgc
