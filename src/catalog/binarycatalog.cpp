/*
 * Reads and writes the binary catalog format: a 65-byte text header, the four catalog property
 * strings, then game records. Each record holds little-endian 32-bit integers, one check byte,
 * length-prefixed strings and a length-prefixed picture. Loading recognises five headers and two
 * record layouts, and parses through Reader over bytes that RecordSource buffers from the device;
 * a record that runs past the buffer is parsed again from its start. Saving always writes the
 * first header and layout, flushing in 1 MiB chunks through a QSaveFile so a failure leaves the
 * existing file. The same record code serves single records and the clipboard.
 */
#include "catalog/binarycatalog.h"

#include "catalog/bytetext.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"
#include "catalog/stringcache.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace vgc {

namespace {

// The five known headers: a space, the 7-byte tag, a space, then a banner padded with spaces to
// 65 bytes. Header A is the one we write.
QByteArray makeHeader(const char *tag, const char *banner)
{
    // Example: the tag "QVR_1.0" gives a space, the tag, a space and the banner, padded or cut to
    // 65 bytes, with the last byte forced to a space.
    QByteArray h = QByteArray(" ") + tag + ' ' + banner;
    h = h.leftJustified(BinaryHeaderSize, ' ', true);
    h[BinaryHeaderSize - 1] = ' ';
    return h;
}

struct KnownHeader
{
    QByteArray text;
    int version;
};

const std::vector<KnownHeader> &knownHeaders()
{
    // Built once on first use. The first entry is the header QvrHeader writes, so it must stay
    // first.
    static const std::vector<KnownHeader> headers = {
        {makeHeader("QVR_1.0", "Velmaris Game Catalog - game list file"), QvrFormatVersion},
        {makeHeader("QVR_1.0 ", "Velmaris Game Catalog  - game list"), QvrFormatVersion},
        {makeHeader("QVR_1.0", "Velmaris Game Catalog  game list file  (c) Velmaris"), QvrFormatVersion},
        {makeHeader("KFX_3.5", "Orvane Movie Catalog 3.5 - movie list file"), Kfx35FormatVersion},
        {makeHeader("KFX_3.3", "Orvane Movie Catalog 3.3 - movie list file"), Kfx33FormatVersion},
    };
    return headers;
}

QString loadFailure(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, cause);
}

QString saveFailure(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, cause);
}

// Reads the little-endian values of one record out of a byte range. Running out of bytes sets
// `need` (bytes from the start of the range that would have been needed) and fails every later
// read; nothing is allocated for a length that the range cannot hold.
class Reader
{
public:
    Reader(QByteArrayView data, StringCache *cache)
        : m_begin(data.data())
        , m_p(data.data())
        , m_end(data.data() + data.size())
        , m_cache(cache)
    {
    }

    bool ok() const { return m_ok; }
    qsizetype used() const { return m_p - m_begin; }
    qint64 need() const { return m_need; }

    qint32 int32()
    {
        if (!require(4))
            return 0;
        const qint32 v = qFromLittleEndian<qint32>(m_p);
        m_p += 4;
        return v;
    }

    quint8 byte()
    {
        if (!require(1))
            return 0;
        return static_cast<quint8>(*m_p++);
    }

    QString string(int field = -1)
    {
        const qint32 length = int32();
        // A length of 0 or below reads as an empty string and consumes only the four length bytes.
        // A failed require sets `need` to the end of the string.
        if (!m_ok || length <= 0 || !require(length))
            return QString();
        const std::string_view bytes(m_p, size_t(length));
        m_p += length;
        // With a cache, decoding goes through StringCache, keyed by the field, with DecodeByteText
        // as its decoder.
        if (m_cache)
            return m_cache->get(field, bytes, [](std::string_view b) { return DecodeByteText(QByteArrayView(b.data(), qsizetype(b.size()))); });
        return DecodeByteText(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    void picture(Game &game)
    {
        const qint32 size = int32();
        if (!m_ok)
            return;
        // A size of 0 or below clears any old bytes, because the same Game is parsed into again
        // after a short buffer.
        if (size <= 0) {
            game.clearPictureData();
            return;
        }
        if (!require(size))
            return;
        game.setPictureData(QByteArray(m_p, size));
        m_p += size;
    }

private:
    // Example: with 10 bytes left at offset 30, n = 16 sets `need` to 46 and fails every later
    // read, all without allocating.
    bool require(qint64 n)
    {
        if (!m_ok)
            return false;
        if (m_end - m_p < n) {
            m_ok = false;
            m_need = (m_p - m_begin) + n;
            return false;
        }
        return true;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    StringCache *m_cache;
    bool m_ok = true;
    qint64 m_need = 0;
};

// The field order here must match AppendGameRecord, which writes the same layout.
void readQvrRecord(Reader &r, Game &game)
{
    game.setNumber(r.int32());
    game.setIntValue(Date, r.int32());
    game.setIntValue(Year, r.int32());
    game.setIntValue(Disks, r.int32());
    game.setIntValue(LocalPlayers, r.int32());
    game.setIntValue(NetworkPlayers, r.int32());
    game.setIntValue(Rating, r.int32());
    game.setChecked(r.byte() != 0);
    for (int f : {MediaLabel, OriginalTitle, TranslatedTitle, Platform, MediaType, Description, URL, Series, Category,
                  Classification, Languages, Developer, Publisher, Comments, Awards, Reviews, Hints, Cheats, Borrower,
                  CustomField1, CustomField2, CustomField3})
        game.setText(f, r.string(f));
    game.setPictureName(r.string());
    r.picture(game);
}

// The older layout orders integers and strings differently and has no CustomField3. CustomField3
// is cleared so a reused Game keeps nothing from an earlier record.
void readKfxRecord(Reader &r, Game &game)
{
    game.setNumber(r.int32());
    game.setIntValue(Date, r.int32());
    game.setIntValue(Rating, r.int32());
    game.setIntValue(Year, r.int32());
    r.int32(); // read and dropped
    game.setIntValue(LocalPlayers, r.int32());
    game.setIntValue(NetworkPlayers, r.int32());
    game.setIntValue(Disks, r.int32());
    game.setChecked(r.byte() != 0);
    for (int f : {MediaLabel, MediaType, Platform, Borrower, OriginalTitle, TranslatedTitle, Developer, Publisher,
                  CustomField1, Category, Awards, URL, Description, Comments, Series, Classification, Hints, Cheats,
                  Languages, Reviews, CustomField2})
        game.setText(f, r.string(f));
    game.setText(CustomField3, QString());
    game.setPictureName(r.string());
    r.picture(game);
}

void appendInt(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Writes a zero length first and patches it once the encoded byte count is known; an empty string
// stays at length 0.
void appendString(QByteArray &out, const QString &s)
{
    const qsizetype at = out.size();
    appendInt(out, 0);
    if (s.isEmpty())
        return;
    const qsizetype n = AppendUtf8(out, s);
    qToLittleEndian(qint32(n), out.data() + at);
}

// Buffered reading of the record area: holds the bytes not yet parsed and reads more from the
// device when a record runs past them. The buffer keeps its size between reads (one chunk, or one
// record when a record is larger) and never grows past what the device still has.
class RecordSource
{
public:
    // 1 MiB, the usual buffer size.
    static constexpr qsizetype Chunk = 1 << 20;

    explicit RecordSource(QIODevice &device)
        : m_device(device)
    {
    }

    QByteArrayView pending() const { return QByteArrayView(m_buffer.constData() + m_pos, m_size - m_pos); }
    void consume(qsizetype n) { m_pos += n; }
    // Not const: with nothing pending it tries to read one more byte to tell the real end from an
    // empty buffer.
    bool atEnd() { return m_pos == m_size && !fill(1); }
    // Bytes read from the device minus those still pending, which is the offset just past the last
    // parsed item, not counting the header read before.
    qint64 consumed() const { return m_readTotal - (m_size - m_pos); }

    // Reads until at least `need` bytes are pending; false when the device ends first.
    bool fill(qint64 need)
    {
        const qsizetype have = m_size - m_pos;
        if (have >= need)
            return true;
        const bool sequential = m_device.isSequential();
        if (!sequential && need - have > m_device.size() - m_device.pos())
            return false; // more than the file holds: damage, not an allocation
        // Moving the unparsed tail to the front reuses the buffer instead of growing it.
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(have));
            m_size = have;
            m_pos = 0;
        }
        while (m_size < need) {
            if (m_size == m_buffer.size()) {
                // Room for the record; a device of unknown length only by what has arrived.
                const qint64 grow = sequential ? qMin<qint64>(need, m_size + Chunk) : qMax<qint64>(need, Chunk);
                // qMax keeps the buffer from ever shrinking.
                m_buffer.resize(qsizetype(qMax<qint64>(grow, m_buffer.size())));
            }
            qint64 want = m_buffer.size() - m_size;
            if (!sequential)
                want = qMin<qint64>(want, m_device.size() - m_device.pos());
            if (want <= 0)
                return false;
            const qint64 got = m_device.read(m_buffer.data() + m_size, want);
            // A read of 0 bytes or an error ends the fill as truncation.
            if (got <= 0)
                return false;
            m_size += qsizetype(got);
            m_readTotal += got;
        }
        return true;
    }

private:
    QIODevice &m_device;
    QByteArray m_buffer; // its size is the capacity; m_size bytes of it hold data
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qint64 m_readTotal = 0;
};

// Parses one item from the pending bytes, reading more as needed. Returns false when the input
// ends inside it.
template <typename Parse>
bool parseFrom(RecordSource &source, Parse parse)
{
    // Each pass parses from the start of the pending bytes; a short parse asks fill for exactly
    // the bytes the Reader found missing, then tries again.
    for (;;) {
        Reader r(source.pending(), nullptr);
        parse(r);
        if (r.ok()) {
            source.consume(r.used());
            return true;
        }
        if (!source.fill(r.need()))
            return false;
    }
}

} // namespace

QByteArray QvrHeader()
{
    return knownHeaders().front().text;
}

int BinaryVersionOfHeader(QByteArrayView first65)
{
    // The file's first 65 bytes up to the first zero byte, compared as text.
    const qsizetype zero = first65.indexOf('\0');
    // Without a zero byte, all 65 bytes (fewer for a short input) are compared, trailing spaces
    // included, so a truncated header matches none.
    const QByteArrayView text = zero >= 0 ? first65.first(zero) : first65.first(qMin<qsizetype>(first65.size(), BinaryHeaderSize));
    for (const KnownHeader &h : knownHeaders())
        if (text == QByteArrayView(h.text))
            return h.version;
    return 0;
}

LoadResult LoadBinaryCatalog(GameList &list, QIODevice &device, const QString &fileName, const ProgressFn &progress)
{
    LoadResult result;
    const QByteArray header = device.read(BinaryHeaderSize);
    result.version = BinaryVersionOfHeader(header);
    // The list is cleared before the header check, so a failed load never leaves the previous
    // games in place.
    list.Clear();
    if (result.version == 0)
        throw CatalogError(loadFailure(fileName, QStringLiteral("Cannot identify file type from header")));

    // -1 stands for an unknown total on a sequential device.
    const qint64 total = device.isSequential() ? -1 : device.size();
    const bool kfx = result.version != QvrFormatVersion;
    RecordSource source(device);
    GameProperties &props = list.Properties();
    QString owner, mail, site, description;
    // The properties go to locals and are assigned only after the parse succeeds, because
    // parseFrom may run the lambda several times.
    const bool propsRead = parseFrom(source, [&](Reader &r) {
        owner = r.string();
        mail = r.string();
        if (result.version == Kfx33FormatVersion)
            r.string(); // read and dropped
        site = r.string();
        description = r.string();
    });
    if (!propsRead)
        throw CatalogError(loadFailure(fileName, QStringLiteral("The file ends inside the catalog properties")));
    props.Owner = owner;
    props.Mail = mail;
    props.Site = site;
    props.Description = description;

    if (progress)
        progress(BinaryHeaderSize + source.consumed(), total);
    StringCache cache;
    // One Game is reused across re-parses of the same record and replaced only after it has been
    // added to the list.
    GamePtr game = std::make_shared<Game>();
    while (!source.atEnd()) {
        Reader r(source.pending(), &cache);
        if (kfx)
            readKfxRecord(r, *game);
        else
            readQvrRecord(r, *game);
        if (!r.ok()) {
            if (source.fill(r.need()))
                continue; // the record runs past the buffer: parse it again with more bytes
            // A record cut short by the end of the input stops the load with a warning; the games
            // read so far are kept.
            result.warning = DamagedWarning(result.gamesRead);
            break;
        }
        source.consume(r.used());
        list.Add(std::move(game));
        game = std::make_shared<Game>();
        ++result.gamesRead;
        // Progress is reported after the properties, every 50 games, and once at the end.
        if (progress && result.gamesRead % 50 == 0)
            progress(BinaryHeaderSize + source.consumed(), total);
    }
    if (progress)
        progress(BinaryHeaderSize + source.consumed(), total);
    return result;
}

LoadResult LoadBinaryCatalog(GameList &list, const QString &fileName, const ProgressFn &progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        list.Clear();
        throw CatalogError(loadFailure(fileName, file.errorString()));
    }
    return LoadBinaryCatalog(list, file, fileName, progress);
}

void SaveBinaryCatalog(const GameList &list, QIODevice &device, const ProgressFn &progress)
{
    // Output gathers in memory and is written each time it passes 1 MiB; the reserve leaves room
    // for the record that crosses that mark.
    constexpr qsizetype flushAt = 1 << 20;
    QByteArray out;
    out.reserve(flushAt + (64 << 10));
    auto flush = [&] {
        if (out.isEmpty())
            return;
        // A short write throws with the device's error text; the file overload wraps it in the
        // save message.
        if (device.write(out) != out.size())
            throw CatalogError(FileErrorText(device));
        out.resize(0);
    };
    out += QvrHeader();
    const GameProperties &props = list.Properties();
    for (const QString *s : {&props.Owner, &props.Mail, &props.Site, &props.Description})
        appendString(out, *s);
    const qint64 count = list.Count();
    qint64 written = 0;
    for (const GamePtr &game : list) {
        // Progress is reported before every 25th record and once at the end.
        if (progress && written % 25 == 0)
            progress(written, count);
        AppendGameRecord(out, *game);
        ++written;
        if (out.size() >= flushAt)
            flush();
    }
    flush();
    if (progress)
        progress(count, count);
}

void SaveBinaryCatalog(const GameList &list, const QString &fileName, const ProgressFn &progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CatalogError(saveFailure(fileName, FileErrorText(file)));
    // On a write failure the QSaveFile is cancelled, so the existing file stays as it was.
    try {
        SaveBinaryCatalog(list, file, progress);
    } catch (const CatalogError &e) {
        file.cancelWriting();
        throw CatalogError(saveFailure(fileName, e.message()));
    }
    if (!file.commit())
        throw CatalogError(saveFailure(fileName, FileErrorText(file)));
}

void AppendGameRecord(QByteArray &out, const Game &game)
{
    // The order must match readQvrRecord: Number first, then the other six integers.
    for (int f : {Number, Date, Year, Disks, LocalPlayers, NetworkPlayers, Rating})
        appendInt(out, game.intValue(f));
    out.append(char(game.checked() ? 1 : 0));
    for (int f : {MediaLabel, OriginalTitle, TranslatedTitle, Platform, MediaType, Description, URL, Series, Category,
                  Classification, Languages, Developer, Publisher, Comments, Awards, Reviews, Hints, Cheats, Borrower,
                  CustomField1, CustomField2, CustomField3})
        appendString(out, game.text(f));
    appendString(out, game.pictureName());
    // Without data the picture size is 0, which the reader takes as no picture.
    if (game.hasPictureData()) {
        appendInt(out, qint32(game.pictureData().size()));
        out += game.pictureData();
    } else {
        appendInt(out, 0);
    }
}

qsizetype ReadGameRecord(Game &game, QByteArrayView data)
{
    Reader r(data, nullptr);
    readQvrRecord(r, game);
    // Returns the bytes the record used, or -1 when the data ends inside it.
    return r.ok() ? r.used() : -1;
}

qsizetype ReadKfxGameRecord(Game &game, QByteArrayView data)
{
    Reader r(data, nullptr);
    readKfxRecord(r, game);
    return r.ok() ? r.used() : -1;
}

// A clipboard block is one record in the saved layout, without header or properties.
QByteArray ToClipboardBlock(const Game &game)
{
    QByteArray block;
    AppendGameRecord(block, game);
    return block;
}

bool FromClipboardBlock(Game &game, QByteArrayView block)
{
    return ReadGameRecord(game, block) >= 0;
}

FileHeaderInfo ReadFileHeader(const QString &fileName)
{
    FileHeaderInfo info;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    info.size = file.size();
    QByteArray head = file.read(BinaryHeaderSize);
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    // Only the header text up to a zero byte or the first CRLF is kept.
    const qsizetype crlf = head.indexOf("\r\n");
    if (crlf >= 0)
        head.truncate(crlf);
    info.text = DecodeByteText(head);
    return info;
}

} // namespace vgc
