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

QString sqlQuoted(const QString &value)
{
    QString v = value;
    v.replace(u'\'', QLatin1String("''"));
    return u'\'' + v + u'\'';
}

} // namespace

void ExportJob::ExportDelimited()
{
    const ExportOptions &o = m_options;
    const QChar delimiter = SeparatorFromText(o.csvDelimiter);
    const QChar quote = o.csvBloc.isEmpty() ? QChar() : SeparatorFromText(o.csvBloc);
    const bool quoting = !o.csvBloc.isEmpty();
    const QString doubled = QString(2, quote);
    const std::vector<int> fields = fieldIds(o.csvFields);
    const bool pictureColumn = o.copyPictures;

    progress(FormatMessage(message(3), {QStringLiteral("CSV")}), 1);
    QString out;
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
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out += delimiter;
            QString value = g->GetFieldValue(fields[i], false);
            if (quoting) {
                if (value.contains(quote))
                    value.replace(quote, doubled);
                value = quote + value + quote;
            }
            out += ReplaceLineBreaks(value, o.csvLinebreaks);
        }
        if (pictureColumn) {
            bool failed = false;
            const QString picture = CopyGamePicture(*g, true, o.copyPicturesNew, &failed);
            out += delimiter;
            if (!failed)
                out += picture;
        }
        out += crlf;
    }
    writeFile(m_exportFileName, out.toUtf8());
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
    const bool hasNumber = std::find(fields.begin(), fields.end(), int(Number)) != fields.end();
    const QString linebreaks = o.sqlLinebreaks;

    progress(FormatMessage(message(3), {QStringLiteral("SQL")}), 1);
    QString out;
    const QLatin1String crlf("\r\n");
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
        if (pictureColumn)
            out += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME TEXT");
        if (hasNumber)
            out += QLatin1String(", PRIMARY KEY (") + ExportTag(Number) + u')';
        out += QLatin1String(");") + crlf;
    }

    QString columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            columns += QLatin1String(", ");
        columns += ExportTag(fields[i]);
    }
    if (pictureColumn)
        columns += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME");

    auto value = [&](const Game &g, int field) {
        if (field == Date && !o.sqlDate.isEmpty() && g.GetFieldInt(Date) > 0)
            return sqlQuoted(FormatDatePattern(DateFromDays(g.GetFieldInt(Date)), o.sqlDate));
        return sqlQuoted(ReplaceLineBreaks(g.GetFieldValue(field, false), linebreaks));
    };

    for (const Game *g : includedGames()) {
        QString picture;
        if (pictureColumn) {
            bool failed = false;
            picture = CopyGamePicture(*g, true, o.copyPicturesNew, &failed);
            if (failed)
                picture.clear();
        }
        if (!o.sqlUpdate) {
            out += QLatin1String("INSERT INTO ") + table + QLatin1String(" (") + columns + QLatin1String(") VALUES (");
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    out += QLatin1String(", ");
                out += value(*g, fields[i]);
            }
            if (pictureColumn)
                out += (fields.empty() ? QString() : QStringLiteral(", ")) + sqlQuoted(picture);
            out += QLatin1String(");") + crlf;
        } else {
            out += QLatin1String("UPDATE ") + table + QLatin1String(" SET ");
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    out += QLatin1String(", ");
                out += ExportTag(fields[i]) + QLatin1String(" = ") + value(*g, fields[i]);
            }
            if (pictureColumn)
                out += (fields.empty() ? QString() : QStringLiteral(", ")) + QLatin1String("PICTURENAME = ") + sqlQuoted(picture);
            out += QLatin1String(" WHERE ") + ExportTag(Number) + QLatin1String(" = ") + QString::number(g->number())
                 + u';' + crlf;
        }
    }
    writeFile(m_exportFileName, out.toUtf8());
    progress(QString(), 2);
}

} // namespace vgc
