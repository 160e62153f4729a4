#include "importing/csvengine.h"

#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "catalog/textutil.h"
#include "importing/previewtable.h"

#include <QFile>

namespace vgc {

void ImportEngineCsv::LoadRows(const QString &fileName, PreviewTable &table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Unable to open file \"%1\": %2").arg(fileName, file.errorString()));
    ParseRows(file.readAll(), table);
}

void ImportEngineCsv::ParseRows(const QByteArray &bytes, PreviewTable &table) const
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) // UTF-8 byte order mark
        view = view.sliced(3);
    const QString text = DecodeByteText(view);
    const QChar D = SeparatorFromText(options().delim);
    const QChar Q = SeparatorFromText(options().quote);
    const QChar *s = text.constData();
    const qsizetype n = text.size();

    auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    QString T;
    PreviewRow *R = nullptr;
    bool inQuote = false;
    qsizetype i = 0;

    // A line break takes one directly following CR or LF with it.
    auto consumeBreak = [&] {
        if (i < n && isBreak(s[i]))
            ++i;
    };

    while (i < n) {
        QChar c = s[i++];
        if (c == Q) {
            if (T.isEmpty() && !inQuote) {
                inQuote = true;
                continue;
            }
            if (i >= n) { // a final quote closes (or, outside quotes, is dropped)
                inQuote = false;
                break;
            }
            const QChar next = s[i++];
            if (next != Q && inQuote) {
                inQuote = false;
                --i;
                continue;
            }
            c = next; // a doubled quote gives one; a stray one is dropped
        }
        if (isBreak(c) && R) {
            R->cells.append(T);
            T.clear();
            R = nullptr;
            consumeBreak();
            continue;
        }
        if ((c == D && !inQuote) || isBreak(c)) {
            if (!R)
                R = &table.AddRow(T);
            else
                R->cells.append(T);
            T.clear();
            if (c != D) {
                R = nullptr;
                consumeBreak();
            }
            continue;
        }
        T.append(c);
    }
    if (R)
        R->cells.append(T);
    else if (!T.isEmpty())
        table.AddRow(T);
}

void ImportEngineCsv::AssignColumns(PreviewTable &table)
{
    if (!options().firstLineHeaders || table.RowCount() == 0)
        return;
    if (options().autoAssign) {
        const PreviewRow &header = table.row(0);
        for (int k = 0; k < table.ColumnCount() && k < header.cells.size(); ++k) {
            const QString &name = header.cells[k];
            if (name == options().pictureWord) {
                table.SetColumn(k, PictureTag, QString());
                continue;
            }
            int field = FieldIdOfName(name);
            if (field < 0) {
                for (int f = 0; f < FieldCount && field < 0; ++f)
                    if (SameTextAscii(AttributeName(f), name))
                        field = f;
            }
            if (IsImportable(field))
                table.SetColumn(k, field, QString());
        }
    }
    table.RemoveRow(0);
}

QString ImportEngineCsv::FileFilter() const
{
    return QStringLiteral("CSV & tab-delimited text|*.csv;*.txt");
}

QString ImportEngineCsv::ConvertValue(int targetField, const QString &text) const
{
    const QString &lb = options().linebreaks;
    if (lb.isEmpty() || FieldKindOf(targetField) != FieldKind::LongText || !text.contains(lb))
        return text;
    QString r = text;
    r.replace(lb, QLatin1String("\r\n"));
    return r;
}

} // namespace vgc
