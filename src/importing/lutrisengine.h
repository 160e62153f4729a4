#pragma once

#include "importing/importengine.h"

#include <QStringList>

namespace vgc {

// Where Lutris keeps its database under `home`: the native place, then the Flatpak one.
QStringList LutrisDatabaseCandidates(const QString &home);

// The Lutris library (its SQLite database pga.db, opened read-only): one row per game with its
// name, platform, year, store address (games of its Steam service), a summary for the comments
// (runner, installed, play time, service), media type for games of a store service, then the
// runner, installed, play time in hours, service and the service's id on their own.
class ImportEngineLutris : public ImportEngineLibrary
{
public:
    using ImportEngineLibrary::ImportEngineLibrary;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString WebAddress() const override;
    QString FileFilter() const override;
};

} // namespace vgc
