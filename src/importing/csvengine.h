#pragma once

#include "importing/importengine.h"

#include <QByteArray>

namespace vgc {

// Delimited text: one row per line, cells split at the delimiter, optional quoting.
class ImportEngineCsv : public ImportEngine
{
public:
    using ImportEngine::ImportEngine;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString FileFilter() const override;
    QString ConvertValue(int targetField, const QString &text) const override;

    // The reading itself, on text already in memory.
    void ParseRows(const QByteArray &bytes, PreviewTable &table) const;
};

// Byte text of a foreign file: UTF-8 when valid (a leading byte order mark dropped), else
// Windows-1252.
QString DecodeForeignText(QByteArrayView bytes);

} // namespace vgc
