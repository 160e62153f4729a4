#include "importing/csvengine.h"

#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "catalog/textutil.h"
#include "importing/previewtable.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vgc {

namespace {

constexpr qint64 ProbeBytes = 1 << 20;

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Where the last character of `bytes` starts when its bytes run past the end (a chunk cut inside
// a UTF-8 sequence); bytes.size() when nothing is cut.
qsizetype cutUtf8At(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: the sequence starts further back
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// Bytes the UTF-8 form of `text` takes.
qint64 utf8Length(QStringView text)
{
    // Branch-free, so that the compiler runs it on several characters at once: a surrogate is
    // half of a four-byte character.
    qint64 bytes = text.size();
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = p[i];
        bytes += int(u >= 0x80) + int(u >= 0x800 && (u & 0xF800) != 0xD800);
    }
    return bytes;
}

// The rows of a delimited text file past the ones the table holds, read again from the file.
class CsvRowSource : public PreviewRowSource
{
public:
    CsvRowSource(const QString &fileName, CsvReader::Encoding encoding, QChar delim, QChar quote, qint64 chunk)
        : m_fileName(fileName), m_encoding(encoding), m_delim(delim), m_quote(quote), m_chunk(chunk), m_handle(fileName)
    {
        const QFileInfo info(fileName);
        m_size = info.size();
        m_modified = info.lastModified();
    }

    QStringList Cells(qint64 key) const override
    {
        QStringList cells;
        if (!unchanged() || (!m_handle.isOpen() && !m_handle.open(QIODevice::ReadOnly)) || !m_handle.seek(key))
            return cells;
        CsvReader reader(m_handle, m_encoding, m_delim, m_quote, qMin<qint64>(m_chunk, 1 << 12));
        reader.Next(cells);
        return cells;
    }

    void Visit(qint64 key, const std::function<bool(qint64, QStringList &)> &visit) const override
    {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("Unable to open file \"%1\": %2").arg(m_fileName, file.errorString()));
        // The preview showed the file as it was; what is imported must be that.
        if (!unchanged() || !file.seek(key))
            throw ImportError(QStringLiteral("\"%1\" has changed since it was read; read it again").arg(m_fileName));
        CsvReader reader(file, m_encoding, m_delim, m_quote, m_chunk);
        QStringList cells;
        while (reader.Next(cells))
            if (!visit(reader.RecordStart(), cells))
                return;
    }

private:
    bool unchanged() const
    {
        const QFileInfo info(m_fileName);
        return info.size() == m_size && info.lastModified() == m_modified;
    }

    QString m_fileName;
    CsvReader::Encoding m_encoding;
    QChar m_delim;
    QChar m_quote;
    qint64 m_chunk;
    qint64 m_size = 0;
    QDateTime m_modified;
    mutable QFile m_handle;
};

} // namespace

CsvReader::Encoding CsvReader::DetectEncoding(QIODevice &device, qint64 from)
{
    if (!device.seek(from))
        return Encoding::Latin1;
    bool ascii = true;
    QByteArray chunk;
    qsizetype carried = 0;
    for (;;) {
        chunk.resize(carried + ProbeBytes);
        const qint64 got = device.read(chunk.data() + carried, ProbeBytes);
        chunk.resize(carried + qMax<qint64>(0, got));
        if (chunk.isEmpty())
            break;
        const bool last = got <= 0 || device.atEnd();
        const qsizetype cut = last ? chunk.size() : cutUtf8At(chunk);
        const QByteArrayView whole(chunk.constData(), cut);
        if (ascii && !IsAscii(whole))
            ascii = false;
        if (!ascii && !IsValidUtf8(whole)) {
            device.seek(from);
            return Encoding::Windows1252;
        }
        if (last)
            break;
        carried = chunk.size() - cut;
        std::copy(chunk.cbegin() + cut, chunk.cend(), chunk.begin());
    }
    device.seek(from);
    return ascii ? Encoding::Latin1 : Encoding::Utf8;
}

CsvReader::CsvReader(QIODevice &device, Encoding encoding, QChar delim, QChar quote, qint64 chunkBytes)
    : m_device(device)
    , m_encoding(encoding)
    , m_delim(delim)
    , m_quote(quote)
    , m_chunk(qMax<qint64>(1, chunkBytes))
    , m_markByte(device.pos())
{
}

bool CsvReader::refill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        byteAt(m_pos);
        m_markIndex -= m_pos;
        m_buf.remove(0, m_pos); // keeps its room: the buffers are reused chunk after chunk
        m_base += m_pos;
        m_pos = 0;
    }
    // Twice what is there when a record needs more: a long record is read again only a few times.
    const qint64 want = qMax<qint64>(m_chunk, m_buf.size());
    const qsizetype carried = m_carry.size();
    m_raw.resize(carried + want);
    std::copy(m_carry.cbegin(), m_carry.cend(), m_raw.begin());
    const qint64 got = m_device.read(m_raw.data() + carried, want);
    m_raw.resize(carried + qMax<qint64>(0, got));
    m_carry.clear();
    m_eof = got <= 0 || m_device.atEnd();
    QByteArrayView bytes(m_raw);
    if (m_encoding == Encoding::Utf8 && !m_eof) {
        const qsizetype cut = cutUtf8At(bytes);
        m_carry = bytes.sliced(cut).toByteArray();
        bytes.truncate(cut);
    }
    const qsizetype old = m_buf.size();
    m_buf.resize(old + bytes.size()); // no encoding gives more UTF-16 units than bytes
    QChar *out = m_buf.data() + old;
    switch (m_encoding) {
    case Encoding::Latin1:
        for (char b : bytes)
            *out++ = QChar(char16_t(uchar(b)));
        break;
    case Encoding::Utf8:
        out = m_decoder.appendToBuffer(out, bytes);
        break;
    case Encoding::Windows1252: {
        const QString text = FromWindows1252(bytes);
        out = std::copy(text.cbegin(), text.cend(), out);
        break;
    }
    }
    m_buf.truncate(out - m_buf.constData());
    return true;
}

qint64 CsvReader::byteAt(qsizetype index)
{
    const QStringView passed = QStringView(m_buf).sliced(m_markIndex, index - m_markIndex);
    m_markByte += m_encoding == Encoding::Utf8 ? utf8Length(passed) : passed.size();
    m_markIndex = index;
    return m_markByte;
}

bool CsvReader::Next(QStringList &cells, bool keepText)
{
    for (;;) {
        switch (parse(cells, keepText)) {
        case Got:
            return true;
        case End:
            return false;
        case More:
            refill();
            break;
        }
    }
}

// Whether the quoted cell open at i closes further on: at a quote followed by the delimiter, a
// line break or the end, doubled quotes aside. The search runs once per quoted cell, and one
// that reached the end answers for every later position too.
CsvReader::Result CsvReader::closesLater(qsizetype i)
{
    if (m_closingAt >= m_base + i)
        return Got;
    if (m_noClosingFrom >= 0 && m_base + i >= m_noClosingFrom)
        return End;
    const QChar *s = m_buf.constData();
    const qsizetype n = m_buf.size();
    for (qsizetype j = i; j < n; ++j) {
        if (s[j] != m_quote)
            continue;
        if (j + 1 >= n && !m_eof)
            return More;
        if (j + 1 < n && s[j + 1] == m_quote) {
            ++j; // a doubled quote stays inside
            continue;
        }
        if (j + 1 < n && s[j + 1] != m_delim && !isBreak(s[j + 1]))
            continue;
        m_closingAt = m_base + j;
        return Got;
    }
    if (!m_eof)
        return More;
    m_noClosingFrom = m_base + i;
    return End;
}

CsvReader::Result CsvReader::parse(QStringList &cells, bool keepText)
{
    const QChar D = m_delim;
    const QChar Q = m_quote;
    const QChar *s = m_buf.constData();
    const qsizetype n = m_buf.size();
    qsizetype i = m_pos;
    qsizetype start = m_pos;
    cells.clear();
    QString &T = m_text; // reused: cells get exact-size copies
    T.resize(0);
    qsizetype length = 0; // of the cell, also when its text is not kept
    bool inQuote = false;
    bool quotedCell = false; // the current cell began with a quote: "" is a value, not nothing
    bool started = false;

    auto append = [&](const QChar *from, qsizetype count) {
        if (keepText)
            T.append(from, count);
        length += count;
    };
    auto takeField = [&] {
        cells.append(keepText ? QString(T.constData(), T.size()) : QString());
        T.resize(0);
        length = 0;
        quotedCell = false;
    };
    auto finish = [&] {
        if (i < n && isBreak(s[i])) // a line break takes one directly following CR or LF with it
            ++i;
        m_pos = i;
        m_recordByte = byteAt(start);
        return Got;
    };

    for (;;) {
        if (i >= n) {
            if (!m_eof)
                return More;
            break;
        }
        QChar c = s[i++];
        if (c == Q) {
            if (length == 0 && !inQuote) {
                inQuote = true;
                quotedCell = true;
                m_closingAt = -1;
                continue;
            }
            if (i >= n) { // a final quote closes (or, outside quotes, is dropped)
                if (!m_eof)
                    return More;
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
            const Result closes = closesLater(i);
            if (closes == More)
                return More;
            if (closes == Got) {
                // Inside the cell every break becomes the catalog's own CR LF.
                if (c == u'\r' && i >= n && !m_eof)
                    return More;
                if (c == u'\r' && i < n && s[i] == u'\n')
                    ++i;
                static const QChar crlf[] = {u'\r', u'\n'};
                append(crlf, 2);
                continue;
            }
            inQuote = false; // never closed: the record ends at its line break
        }
        if (isBreak(c) && (started || length > 0 || quotedCell)) {
            if (i >= n && !m_eof)
                return More;
            takeField();
            return finish();
        }
        if (isBreak(c)) {
            // A blank line, whichever line ends the file uses, is no row.
            if (i >= n && !m_eof)
                return More;
            if (i < n && isBreak(s[i]))
                ++i;
            m_pos = start = i;
            continue;
        }
        if (c == D && !inQuote) {
            takeField();
            started = true;
            continue;
        }
        // Plain text up to the next character that means something.
        qsizetype j = i;
        while (j < n && s[j] != Q && s[j] != D && !isBreak(s[j]))
            ++j;
        append(&c, 1);
        append(s + i, j - i);
        i = j;
    }
    // The end of the input.
    m_pos = n;
    if (started || length > 0) {
        takeField();
        m_recordByte = byteAt(start);
        return Got;
    }
    return End;
}

void ImportEngineCsv::LoadRows(const QString &fileName, PreviewTable &table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Unable to open file \"%1\": %2").arg(fileName, file.errorString()));
    // Text never holds NUL bytes; pictures, archives and programs do, and would fill the preview
    // with garbage.
    if (file.peek(1 << 16).contains('\0'))
        throw ImportError(QStringLiteral("\"%1\" is not a text file; choose a file of delimited text").arg(fileName),
                          ImportError::NotText);
    readRows(file, table, fileName);
}

void ImportEngineCsv::ParseRows(const QByteArray &bytes, PreviewTable &table) const
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readRows(buffer, table, QString());
}

void ImportEngineCsv::readRows(QIODevice &device, PreviewTable &table, const QString &fileName) const
{
    const qint64 start = device.peek(3) == QByteArrayView("\xEF\xBB\xBF") ? 3 : 0; // UTF-8 byte order mark
    const CsvReader::Encoding encoding = CsvReader::DetectEncoding(device, start);
    const QChar D = SeparatorFromText(options().delim);
    const QChar Q = SeparatorFromText(options().quote);
    device.seek(start);
    CsvReader reader(device, encoding, D, Q, m_chunkBytes);
    // The first rows are held for the preview; a large file's further rows are read again from
    // it when shown or imported, and only where they start is kept.
    bool holding = true;
    qsizetype held = 0;
    QStringList cells;
    while (reader.Next(cells, holding)) {
        if (!holding) {
            table.AddSourceRow(reader.RecordStart(), int(cells.size()));
            continue;
        }
        for (const QString &cell : std::as_const(cells))
            held += cell.size();
        table.AddRow(cells.first()).cells = std::move(cells);
        if (held > m_heldText && !fileName.isEmpty()) {
            holding = false;
            table.SetRowSource(std::make_shared<CsvRowSource>(fileName, encoding, D, Q, m_chunkBytes));
        }
    }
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
