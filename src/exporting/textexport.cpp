/*
 * Writes the included games as a delimited text file or as an SQL script into the text buffer of a
 * TextFileWriter, flushed after each row. The chosen field names become field ids through
 * fieldIds(); each row reads its values through a FieldText, and appendValue() writes them with
 * quotes doubled and CR LF replaced. ExportSql() adds typed output (NULL for unset dates and
 * numbers, plain numbers written bare) and writes either INSERT statements or, in update mode,
 * UPDATE statements keyed by the game number.
 */
#include "exporting/exportjob.h"
#include "exporting/exportutil.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

namespace vgc {

namespace {

// Chosen display names that name a field, with their ids; unknown names are dropped as the
// field chooser drops them.
std::vector<int> fieldIds(const QStringList &names)
{
    std::vector<int> ids;
    for (const QString &name : names) {
        const int f = FieldIdOfName(name);
        if (f >= 0)
            ids.push_back(f);
    }
    return ids;
}

// "-12", "7.5": what SQL takes as a numeric literal as it stands.
bool isPlainNumber(QStringView text)
{
    // Examples: "-12" and "7.5" pass; "-", ".5", "7." and "1.2.3" fail, because a point needs a
    // digit both before and after it.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9')
            digits = true;
        else if (text[i] == u'.' && !point && digits)
            point = true;
        else
            return false;
    }
    return digits && !text.endsWith(u'.');
}

QString sqlQuoted(const QString &value)
{
    QString v = value;
    // Apostrophes are doubled, so it's becomes 'it''s'.
    v.replace(u'\'', QLatin1String("''"));
    return u'\'' + v + u'\'';
}

// Appends `value` with every `quote` doubled and every CR LF replaced by `lineBreak`, enclosed in
// `quote` when quoting. One pass over the value: this runs for every cell of the export.
void appendValue(QString &out, QStringView value, bool quoting, QChar quote, QStringView lineBreak)
{
    if (quoting)
        out += quote;
    const QChar *p = value.data();
    const QChar *const end = p + value.size();
    const QChar *run = p;
    // Plain characters are not copied one at a time: run marks the start of the pending stretch,
    // which is appended whole when a quote or a CR LF is met, and once more at the end.
    for (; p < end; ++p) {
        if (quoting && *p == quote) {
            // The quote is copied with its stretch and then written once more: with quote " the
            // value a"b gives "a""b".
            out.append(run, p - run + 1);
            out += quote;
            run = p + 1;
        } else if (*p == u'\r' && p + 1 < end && p[1] == u'\n') {
            out.append(run, p - run);
            out += lineBreak;
            // Steps over the LF as well, so the next stretch starts after the pair; with an empty
            // lineBreak the pair is simply dropped.
            run = ++p + 1;
        }
    }
    out.append(run, end - run);
    if (quoting)
        out += quote;
}

// Stored texts are read in place; other fields are formatted.
struct FieldText
{
    const Game &game;
    QString formatted;
    // The returned view may point into formatted, which the next call overwrites, so each value
    // must be written out before the next field is read.
    QStringView operator()(int field)
    {
        if (Game::isTextField(field))
            return game.textView(field, formatted);
        formatted = game.GetFieldValue(field, false);
        return formatted;
    }
};

} // namespace

void ExportJob::ExportDelimited()
{
    const ExportOptions &o = m_options;
    const QChar delimiter = SeparatorFromText(o.csvDelimiter);
    const bool quoting = !o.csvBloc.isEmpty();
    const QChar quote = quoting ? SeparatorFromText(o.csvBloc) : QChar();
    const std::vector<int> fields = fieldIds(o.csvFields);
    const bool pictureColumn = o.copyPictures;
    // No replacement keeps the line breaks, inside quotes.
    const bool keepBreaks = o.csvLinebreaks.isEmpty();
    const QString lineBreak = keepBreaks ? QStringLiteral("\r\n") : o.csvLinebreaks;

    progress(FormatMessage(message(3), {QStringLiteral("CSV")}), 1);
    TextFileWriter writer(m_exportFileName);
    openOutput(writer);
    QString &out = writer.text();
    const QLatin1String crlf("\r\n");
    if (o.csvColumnTitles) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out += delimiter;
            out += FieldNames().value(fields[i]);
        }
        if (pictureColumn)
            out += delimiter + QStringLiteral("Picture");
        out += crlf;
    }
    for (const Game *g : includedGames()) {
        FieldText text{*g, {}};
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out += delimiter;
            const QStringView value = text(fields[i]);
            // Kept line breaks need quotes, else they would end the row; without a chosen bloc
            // character the usual double quote encloses such a value.
            if (keepBreaks && !quoting && (value.contains(u'\n') || value.contains(u'\r')))
                appendValue(out, value, true, QChar(u'"'), lineBreak);
            else
                appendValue(out, value, quoting, quote, lineBreak);
        }
        // The picture cell's delimiter is written even when the copy fails, so every row keeps the
        // column count of the title row.
        if (pictureColumn) {
            bool failed = false;
            const QString picture = CopyGamePicture(*g, true, o.copyPicturesNew, &failed);
            out += delimiter;
            if (!failed)
                out += picture;
        }
        out += crlf;
        flushOutput(writer, false);
    }
    flushOutput(writer, true);
    progress(QString(), 2);
}

void ExportJob::ExportSql()
{
    ExportOptions &o = m_options;
    QString reason;
    const QString table = SqlTableName(o.sqlTableName, &reason);
    if (table.isEmpty())
        fail(m_exportFileName, reason);

    if (o.sqlUpdate) {
        // The number is the key of the update, not a value to set.
        for (qsizetype i = o.sqlFields.size() - 1; i >= 0; --i)
            if (FieldIdOfName(o.sqlFields[i]) == Number)
                o.sqlFields.removeAt(i);
    }
    const std::vector<int> fields = fieldIds(o.sqlFields);
    const bool pictureColumn = o.copyPictures;
    // Decides the PRIMARY KEY clause; in update mode it is always false, since the number was
    // removed above.
    const bool hasNumber = std::find(fields.begin(), fields.end(), int(Number)) != fields.end();
    const QString linebreaks = o.sqlLinebreaks;

    progress(FormatMessage(message(3), {QStringLiteral("SQL")}), 1);
    TextFileWriter writer(m_exportFileName);
    openOutput(writer);
    QString &out = writer.text();
    const QLatin1String crlf("\r\n");
    // DROP and CREATE are written only in insert mode; update mode never writes them.
    if (!o.sqlUpdate && o.sqlDrop)
        out += QLatin1String("DROP TABLE IF EXISTS ") + table + u';' + crlf;
    if (!o.sqlUpdate && o.sqlCreate) {
        out += QLatin1String("CREATE TABLE ") + table + QLatin1String(" (");
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out += QLatin1String(", ");
            out += ExportTag(fields[i]) + u' ' + SqlTypeOf(fields[i]);
            if (fields[i] == Number)
                out += QLatin1String(" NOT NULL");
        }
        // With no fields, the picture column comes first and takes no comma before it.
        if (pictureColumn)
            out += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME TEXT");
        if (hasNumber)
            out += QLatin1String(", PRIMARY KEY (") + ExportTag(Number) + u')';
        out += QLatin1String(");") + crlf;
    }

    // The column list is the same for every row, so it is built once and reused by each INSERT.
    QString columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            columns += QLatin1String(", ");
        columns += ExportTag(fields[i]);
    }
    if (pictureColumn)
        columns += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME");

    const QChar apostrophe(u'\'');
    // Typed columns take NULL for an unset value and numbers bare: databases with strict types
    // (PostgreSQL) refuse '' and quoted numbers there.
    const QLatin1String null("NULL");
    // Writes one value into out according to the field's kind, so that typed columns get NULL or
    // bare numbers where they apply.
    auto value = [&](FieldText &text, int field) {
        const FieldKind kind = FieldKindOf(field);
        if (kind == FieldKind::Date) {
            const int days = text.game.GetFieldInt(Date);
            // A day count of zero or less means no date and gives NULL; otherwise an sqlDate
            // pattern formats the date and quotes it, and without a pattern the field's own text
            // is quoted.
            if (days <= 0)
                out += null;
            else if (!o.sqlDate.isEmpty())
                out += sqlQuoted(FormatDatePattern(DateFromDays(days), o.sqlDate));
            else
                appendValue(out, text(field), true, apostrophe, linebreaks);
        } else if (kind == FieldKind::Integer || kind == FieldKind::Rating) {
            const QStringView number = text(field);
            // Worked cases: an empty rating gives NULL, "7.5" is written bare, and a text such as
            // "n/a" is quoted as 'n/a'.
            if (number.isEmpty())
                out += null;
            else if (isPlainNumber(number))
                out += number;
            else
                appendValue(out, number, true, apostrophe, linebreaks);
        } else {
            // Texts are enclosed in apostrophes, with CR LF replaced by the sqlLinebreaks option;
            // an empty option removes the pair, so "a\r\nb" becomes 'ab'.
            appendValue(out, text(field), true, apostrophe, linebreaks);
        }
    };

    for (const Game *g : includedGames()) {
        FieldText text{*g, {}};
        QString picture;
        if (pictureColumn) {
            bool failed = false;
            // A failed copy leaves an empty name, which is still written, as ''.
            picture = CopyGamePicture(*g, true, o.copyPicturesNew, &failed);
            if (failed)
                picture.clear();
        }
        if (!o.sqlUpdate) {
            out += QLatin1String("INSERT INTO ") + table + QLatin1String(" (") + columns + QLatin1String(") VALUES (");
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    out += QLatin1String(", ");
                value(text, fields[i]);
            }
            if (pictureColumn)
                out += (fields.empty() ? QString() : QStringLiteral(", ")) + sqlQuoted(picture);
            out += QLatin1String(");") + crlf;
        } else {
            out += QLatin1String("UPDATE ") + table + QLatin1String(" SET ");
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    out += QLatin1String(", ");
                out += ExportTag(fields[i]) + QLatin1String(" = ");
                value(text, fields[i]);
            }
            if (pictureColumn)
                out += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME = ") + sqlQuoted(picture);
            // The WHERE key is always the game's number, whether or not Number was among the
            // chosen fields.
            out += QLatin1String(" WHERE ") + ExportTag(Number) + QLatin1String(" = ") + QString::number(g->number())
                 + u';' + crlf;
        }
        flushOutput(writer, false);
    }
    flushOutput(writer, true);
    progress(QString(), 2);
}

} // namespace vgc
