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

    // The library loops or grows without bound on some damaged files, and writes its own text to
    // the standard streams: every read runs in a child process with these limits and its output
    // kept to itself. Running over a limit, or the child dying, is an ImportError.
    struct ReadLimits
    {
        int seconds = 120;                // wall-clock time of one read
        qint64 memoryBytes = qint64(1) << 30; // address space the child may add to ours
    };
    static ReadLimits &readLimits(); // the limits of this process's reads (tests lower them)

private:
    bool m_headerRow = false; // the first row holds the column names
    QStringList m_columnNames; // of the last query, for the columns' source names
};

// An Access date value (days since 1899-12-30, the time of day after the point) as the import
// shows it: "yyyy-MM-dd", with " hh:mm:ss" when it has a time, the time alone on day 0; empty
// outside the years Access holds (100 to 9999).
QString AccessDateText(double value);

} // namespace vgc
