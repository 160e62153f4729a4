#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vgc {

// The loan history file as the Loans window shows it.
struct LoanHistoryTable
{
    std::vector<QStringList> events; // the fields of each line, the newest first
    QString error;                   // why the file could not be read; empty when it was (or is missing)
};

// Reads the history: lines end at CR LF or LF, fields at TAB; the header line and blank lines are
// left out, and short lines are padded to the seven fields. A missing file has no events. At
// most `maxEvents` lines are kept, the latest ones.
LoanHistoryTable ReadLoanHistory(const QString &path, int maxEvents = 100000);

} // namespace vgc
