#include "importing/csvengine.h"

#include "catalog/fields.h"
#include "catalog/textutil.h"
#include "importing/previewtable.h"

#include <QFile>
#include <QStringDecoder>

namespace vgc {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1. Unassigned bytes keep
// their C1 code so that nothing is lost.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString DecodeForeignText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.resize(bytes.size());
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

void ImportEngineCsv::LoadRows(const QString &fileName, PreviewTable &table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Unable to open file \"%1\": %2").arg(fileName, file.errorString()));
    ParseRows(file.readAll(), table);
}

void ImportEngineCsv::ParseRows(const QByteArray &bytes, PreviewTable &table) const
{
    const QString text = DecodeForeignText(bytes);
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
