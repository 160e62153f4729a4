#pragma once

#include "importing/importengine.h"

namespace vgc {

// GCstar game databases (.gcs): one row of 23 cells per item.
class ImportEngineGCstar : public ImportEngine
{
public:
    using ImportEngine::ImportEngine;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString WebAddress() const override;
    QString FileFilter() const override;
};

} // namespace vgc
