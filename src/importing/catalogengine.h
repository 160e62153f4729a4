#pragma once

#include "importing/importengine.h"

#include <memory>

namespace vgc {

class GameList;

// Catalog sources (binary or XML): one row per game, showing fields 0..30 without the
// formatted title and then the picture. The import copies values from the source games
// themselves, so long texts arrive whole.
class ImportEngineCatalog : public ImportEngine
{
public:
    explicit ImportEngineCatalog(const QString &name);
    ~ImportEngineCatalog() override;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    FieldCorresps FieldCorrespondence(const PreviewTable &table) const override;

    const GameList &games() const { return *m_games; }

protected:
    virtual void ReadCatalog(const QString &fileName, GameList &list) = 0;

private:
    std::unique_ptr<GameList> m_games;
};

// Catalogs of the movie-catalog program (.kfx binary, or XML).
class ImportEngineKfx : public ImportEngineCatalog
{
public:
    using ImportEngineCatalog::ImportEngineCatalog;
    void AssignColumns(PreviewTable &table) override;
    QString FileFilter() const override;

protected:
    void ReadCatalog(const QString &fileName, GameList &list) override;
};

// Catalogs of this program (.qvr binary, or XML).
class ImportEngineQvr : public ImportEngineCatalog
{
public:
    using ImportEngineCatalog::ImportEngineCatalog;
    void AssignColumns(PreviewTable &table) override;
    QString FileFilter() const override;

protected:
    void ReadCatalog(const QString &fileName, GameList &list) override;
};

} // namespace vgc
