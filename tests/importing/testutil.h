/*
 * Helpers shared by the importing tests: a QString printer so googletest failure messages show
 * strings escaped, converters that flatten a PreviewTable into plain vectors that EXPECT_EQ can
 * compare, and path builders for test data and external fixtures, with a macro that skips a test
 * when its fixture is absent.
 */
#pragma once

#include "catalog/testlocale.h"
#include "importing/previewtable.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <vector>

#include <ostream>

// Declared inside Qt's namespace so googletest finds this PrintTo for QString by
// argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"';
    for (QChar c : s) {
        if (c == u'\r')
            *os << "\\r";
        else if (c == u'\n')
            *os << "\\n";
        else if (c == u'\t')
            *os << "\\t";
        else if (c.unicode() < 32 || c.unicode() > 126)
            *os << "\\u{" << std::hex << unsigned(c.unicode()) << std::dec << '}';
        else
            *os << char(c.unicode());
    }
    *os << '"';
}
QT_END_NAMESPACE

using Rows = std::vector<QStringList>;

inline Rows rowsOf(const vgc::PreviewTable &table)
{
    Rows rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.row(r).cells);
    return rows;
}

inline std::vector<int> tagsOf(const vgc::PreviewTable &table)
{
    std::vector<int> tags;
    for (int k = 0; k < table.ColumnCount(); ++k)
        tags.push_back(table.column(k).tag);
    return tags;
}

// Real files made by other programs, beside the repository (or in $VGC_FIXTURES); empty when absent.
inline QString sharedFixture(const QString &relative)
{
    QString folder = qEnvironmentVariable("VGC_FIXTURES");
    if (folder.isEmpty())
        folder = QStringLiteral(VGC_SOURCE_DIR "/../shared/fixtures");
    const QString path = QDir(folder).filePath(relative);
    // An empty result, not a nonexistent path, signals absence; REQUIRE_FIXTURE relies on that.
    return QFileInfo::exists(path) ? path : QString();
}

inline QString testData(const QString &name)
{
    return QStringLiteral(VGC_SOURCE_DIR "/tests/data/importing/") + name;
}

// relative must be a string literal, since it is pasted into the skip message by literal
// concatenation.
#define REQUIRE_FIXTURE(var, relative)                                   \
    const QString var = sharedFixture(QStringLiteral(relative));         \
    if (var.isEmpty())                                                   \
    GTEST_SKIP() << "fixture " relative " not present"
