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
    const QByteArray bytes = file.readAll();
    // Text never holds NUL bytes; pictures, archives and programs do, and would fill the preview
    // with garbage.
    if (bytes.left(1 << 16).contains('\0'))
        throw ImportError(QStringLiteral("\"%1\" is not a text file; choose a file of delimited text").arg(fileName),
                          ImportError::NotText);
    ParseRows(bytes, table);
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
    QString T; // reused: cells get exact-size copies, so its buffer is never shared
    PreviewRow *R = nullptr;
    bool inQuote = false;
    bool quotedCell = false; // the current cell began with a quote: "" is a value, not nothing
    qsizetype i = 0;
    qsizetype width = 1; // cells of the previous row, to size the next one

    // A quoted cell may hold line breaks, as spreadsheets write them, but only when its quote
    // closes somewhere ahead (a quote followed by the delimiter, a line break or the end, doubled
    // quotes aside); a stray quote must not swallow the rest of the file. The search runs once
    // per quoted cell, and a search that reached the end answers for every later position too.
    qsizetype closingAt = -1;           // the closing quote of the open quoted cell, once found
    qsizetype noClosingFrom = n + 1;    // no closing quote exists at or after this position
    auto closesLater = [&] {
        if (closingAt >= i)
            return true;
        if (i >= noClosingFrom)
            return false;
        for (qsizetype j = i; j < n; ++j) {
            if (s[j] != Q)
                continue;
            if (j + 1 < n && s[j + 1] == Q) {
                ++j; // a doubled quote stays inside
                continue;
            }
            if (j + 1 < n && s[j + 1] != D && !isBreak(s[j + 1]))
                continue;
            closingAt = j;
            return true;
        }
        noClosingFrom = i;
        return false;
    };

    auto takeField = [&T, &quotedCell] {
        QString field(T.constData(), T.size());
        T.resize(0);
        quotedCell = false;
        return field;
    };
    auto newRow = [&] {
        R = &table.AddRow(takeField());
        R->cells.reserve(width);
    };
    auto endRow = [&] {
        width = R->cells.size();
        R = nullptr;
    };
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
                quotedCell = true;
                closingAt = -1;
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
        if (inQuote && isBreak(c)) {
            if (closesLater()) {
                // Inside the cell every break becomes the catalog's own CR LF.
                if (c == u'\r' && i < n && s[i] == u'\n')
                    ++i;
                T.append(QLatin1String("\r\n"));
                continue;
            }
            inQuote = false; // never closed: the record ends at its line break
        }
        if (isBreak(c) && R) {
            R->cells.append(takeField());
            endRow();
            consumeBreak();
            continue;
        }
        if (isBreak(c) && !R && T.isEmpty() && !quotedCell) {
            // A blank line, whichever line ends the file uses, is no row.
            consumeBreak();
            continue;
        }
        if ((c == D && !inQuote) || isBreak(c)) {
            if (!R)
                newRow();
            else
                R->cells.append(takeField());
            if (c != D) {
                endRow();
                consumeBreak();
            }
            continue;
        }
        // Plain text up to the next character that means something.
        qsizetype j = i;
        while (j < n && s[j] != Q && s[j] != D && !isBreak(s[j]))
            ++j;
        T.append(c);
        T.append(s + i, j - i);
        i = j;
    }
    if (R)
        R->cells.append(takeField());
    else if (!T.isEmpty())
        table.AddRow(takeField());
}

void ImportEngineCsv::AssignColumns(PreviewTable &table)
{
    if (!options().firstLineHeaders || table.RowCount() == 0)
        return;
    const PreviewRow &header = table.row(0);
    for (int k = 0; k < table.ColumnCount() && k < header.cells.size(); ++k)
        table.SetColumnSource(k, header.cells[k]);
    if (options().autoAssign) {
        for (int k = 0; k < table.ColumnCount() && k < header.cells.size(); ++k) {
            const QString &name = header.cells[k];
            if (name == options().pictureWord) {
                table.SetColumn(k, PictureTag, QString());
                continue;
            }
            const int field = FieldIdOfHeader(name);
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
