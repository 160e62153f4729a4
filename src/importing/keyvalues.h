#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vgc {

// One entry of Valve's text key-value format (libraryfolders.vdf, appmanifest_*.acf): a key with
// either a text value or a block of further entries.
struct KeyValue
{
    QString key;
    QString value;
    std::vector<KeyValue> children;
    bool block = false;

    // The first entry of this block with `name` (letter case ignored, as the client does); null when none.
    const KeyValue *child(QStringView name) const;
    // The text value of that entry; empty when there is none or it is a block.
    QString text(QStringView name) const;
};

// Limits that keep a damaged or hostile file from exhausting the stack or memory.
struct KeyValueLimits
{
    int depth = 32;          // nested blocks
    qsizetype entries = 1'000'000;
};

// Reads `text` (UTF-8, else Windows-1252) into a block holding its top-level entries. Quoted
// tokens take the escapes \n \t \\ \"; bare tokens end at white space, quotes and braces; "//"
// starts a comment; platform conditions ("[$WIN32]") are left out. Throws ImportError naming the
// line of the first fault.
KeyValue ParseKeyValues(const QByteArray &text, const KeyValueLimits &limits = {});

// Reads a file of at most `maxBytes`; throws ImportError ("name: reason") when it cannot be read,
// is larger, or is damaged.
KeyValue ReadKeyValueFile(const QString &fileName, qint64 maxBytes = 16 << 20);

} // namespace vgc
