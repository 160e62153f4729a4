#pragma once

#include "importing/importengine.h"

namespace vgc {

// Access databases (.mdb, and .accdb where the library reads them): the rows of one table,
// optionally filtered by the user's condition, every value as text.
class ImportEngineMdb : public ImportEngine
{
public:
    using ImportEngine::ImportEngine;

    void LoadRows(const QString &fileName, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString FileFilter() const override;

    // The user tables of a database, in the database's order.
    static QStringList ListTables(const QString &fileName);

private:
    bool m_headerRow = false; // the first row holds the column names
    QStringList m_columnNames; // of the last query, for the columns' source names
};

} // namespace vgc
