#pragma once

#include "importing/importengine.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

class QIODevice;

namespace vgc {

// Delimited text read record by record from a device, a chunk at a time, so that a large file
// is never held whole. A quoted cell may hold line breaks when its quote closes further on.
class CsvReader
{
public:
    enum class Encoding { Latin1, Utf8, Windows1252 };
    // The encoding of the device's bytes from `from` on: UTF-8 when they are valid UTF-8, else
    // Windows-1252 (plain ASCII reads as Latin-1). Reads them once and goes back to `from`.
    static Encoding DetectEncoding(QIODevice &device, qint64 from);

    // Reads from the device's current position, which must start a record.
    CsvReader(QIODevice &device, Encoding encoding, QChar delim, QChar quote, qint64 chunkBytes = 1 << 20);

    // The cells of the next record (cells[0] the row caption); false after the last one. Without
    // `keepText` only the cells are counted and their texts come back empty.
    bool Next(QStringList &cells, bool keepText = true);
    // Where the record Next returned last starts, in bytes of the device.
    qint64 RecordStart() const { return m_recordByte; }

private:
    enum Result { Got, End, More };
    Result parse(QStringList &cells, bool keepText);
    Result closesLater(qsizetype i);
    bool refill();
    qint64 byteAt(qsizetype index);

    QIODevice &m_device;
    Encoding m_encoding;
    QChar m_delim;
    QChar m_quote;
    qint64 m_chunk;
    QString m_buf;            // decoded text not yet consumed, from a record's start
    QByteArray m_raw;         // the chunk's bytes
    QByteArray m_carry;       // the bytes of a character cut at a chunk's end
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    qsizetype m_pos = 0;      // the next record starts here in m_buf
    qint64 m_base = 0;        // characters dropped before m_buf
    bool m_eof = false;       // m_buf holds the rest of the input
    qsizetype m_markIndex = 0; // byteAt's last answer: index in m_buf ...
    qint64 m_markByte = 0;     // ... and its byte position
    qint64 m_recordByte = -1;
    qint64 m_closingAt = -1;        // the closing quote of the open quoted cell, once found
    qint64 m_noClosingFrom = -1;    // no closing quote exists at or after this position (when >= 0)
    QString m_text;                 // the cell being read
};

// Delimited text: one row per line, cells split at the delimiter, optional quoting.
class ImportEngineCsv : public ImportEngine
{
public:
    using ImportEngine::ImportEngine;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString FileFilter() const override;
    QString ConvertValue(int targetField, const QString &text) const override;

    // The reading itself, on the file's bytes: UTF-8 when valid (a byte order mark dropped),
    // else Windows-1252.
    void ParseRows(const QByteArray &bytes, PreviewTable &table) const;

    // Characters of cell text the table holds before it keeps only where the further rows start
    // (read again from the file when shown or imported).
    void SetHeldText(qsizetype chars) { m_heldText = chars; }
    // Bytes read from the file at a time (small ones try the seams between chunks in tests).
    void SetReadChunk(qint64 bytes) { m_chunkBytes = bytes; }

private:
    void readRows(QIODevice &device, PreviewTable &table, const QString &fileName) const;

    qsizetype m_heldText = qsizetype(1) << 20;
    qint64 m_chunkBytes = 1 << 20;
};

} // namespace vgc
