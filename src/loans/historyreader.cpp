/*
 * Turns the loan history file into rows for display. The file is decoded to text and split into
 * lines at LF, dropping a trailing CR. Each line is split at TABs and padded to seven fields.
 * Blank lines and the header are skipped. Only the last maxEvents rows are kept, reversed so the
 * file's last line comes first. A missing file gives an empty table with no error; a file that
 * will not open gives its error text.
 */
#include "loans/historyreader.h"

#include "catalog/bytetext.h"
#include "loans/loanhistory.h"

#include <QFile>

#include <algorithm>

namespace vgc {

namespace {
constexpr int kFields = 7;
}

LoanHistoryTable ReadLoanHistory(const QString &path, int maxEvents)
{
    LoanHistoryTable table;
    QFile file(path);
    if (!file.exists())
        return table;
    if (!file.open(QIODevice::ReadOnly)) {
        table.error = file.errorString();
        return table;
    }
    const QString text = DecodeByteText(file.readAll());
    const QString header = LoanHistory::HeaderLine();
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line == header)
            continue;
        QStringList fields;
        for (QStringView field : line.split(u'\t'))
            fields << field.toString();
        while (fields.size() < kFields)
            fields << QString();
        table.events.push_back(std::move(fields));
    }
    // With 5 rows and maxEvents 3, the first two are erased; a negative limit keeps every row, and
    // 0 keeps none.
    if (maxEvents >= 0 && table.events.size() > size_t(maxEvents))
        table.events.erase(table.events.begin(), table.events.end() - maxEvents);
    std::reverse(table.events.begin(), table.events.end());
    return table;
}

} // namespace vgc
