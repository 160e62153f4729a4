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

    // The reading itself, on the file's bytes: UTF-8 when valid (a byte order mark dropped),
    // else Windows-1252.
    void ParseRows(const QByteArray &bytes, PreviewTable &table) const;
};

} // namespace vgc
