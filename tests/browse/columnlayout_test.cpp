/*
 * Tests the stored forms of list columns and sort settings, and the mapping between grid sections
 * and fields. Column settings are written as comma-terminated "i<field>:w<width>:v<t|f>" entries
 * and read back leniently. Grid sections must map each field exactly once in both directions. The
 * sort tests check SortSectionForMode's section mapping and ReadSortColumn's decoding of a signed
 * stored value, including out-of-range input.
 */
#include "browse/columnlayout.h"
#include "browse/listrows.h"

#include <gtest/gtest.h>

using namespace vgc;

TEST(ColumnSettings, WritesAndReadsTheStoredForm)
{
    // The braces hold the field index, the width and whether the column is visible, matching the
    // i, w and v parts of the stored form.
    const std::vector<ColumnEntry> entries{{2, 40, true}, {4, 60, false}};
    EXPECT_EQ(FormatColumnSettings(entries), QStringLiteral("i2:w40:vt,i4:w60:vf,"));
    EXPECT_EQ(ParseColumnSettings(FormatColumnSettings(entries)), entries);
}

TEST(ColumnSettings, ReadsOldSeparatorsAndSkipsJunk)
{
    // ";" separates entries as "," does and "junk" is dropped; "wx" has no numeric width, so that
    // entry is skipped; a missing or unknown v part leaves the column visible.
    const auto entries = ParseColumnSettings(QStringLiteral("i3:w10:vf;junk,i5:wx:vt,i7:w20:vfx,i8:w30"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (ColumnEntry{3, 10, false}));
    EXPECT_EQ(entries[1], (ColumnEntry{7, 20, true})); // only "vf" hides
    EXPECT_EQ(entries[2], (ColumnEntry{8, 30, true}));
    EXPECT_TRUE(ParseColumnSettings(QString()).empty());
}

TEST(GridSections, MapEveryFieldOnceBothWays)
{
    std::vector<int> seen(FieldCount, 0);
    for (int s = GridFirstSection; s < GridFirstSection + GridSectionCount; ++s) {
        const int f = GridSectionField(s);
        ASSERT_TRUE(isValidField(f)) << s;
        ++seen[size_t(f)];
        EXPECT_EQ(GridFieldSection(f), s);
    }
    // Each field counted exactly once means no two sections share a field and none is missed.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), FieldCount);
    EXPECT_EQ(GridSectionField(2), int(Number));
    EXPECT_EQ(GridSectionField(3), int(FormattedTitle));
    EXPECT_EQ(GridSectionField(4), int(Checked));
    EXPECT_EQ(GridSectionField(8), int(Platform));
    EXPECT_EQ(GridSectionField(1), -1);
    EXPECT_EQ(GridSectionField(33), -1);
}

TEST(SortColumn, ModeSwitchAndStoredValues)
{
    struct Case { int section; bool grid; int expected; };
    // Cases for SortSectionForMode, as (section, grid mode, expected section).
    for (const Case c : {Case{0, true, 2}, Case{1, true, 3}, Case{17, true, 17}, Case{1, false, 1}, Case{3, false, 1},
                         Case{4, false, 1}, Case{2, false, 0}, Case{18, false, 0}})
        EXPECT_EQ(SortSectionForMode(c.section, c.grid), c.expected) << c.section << c.grid;

    struct Stored { int value; int count; int section; bool descending; };
    // The stored value is a section plus one, negative when descending: -2 means section 1
    // descending and 2 means section 1 ascending. Zero, a value beyond count, and INT_MIN all give
    // section 0 ascending.
    for (const Stored s : {Stored{0, 2, 0, false}, Stored{3, 2, 0, false}, Stored{-2, 2, 1, true}, Stored{2, 2, 1, false},
                           Stored{-33, 33, 32, true}, Stored{34, 33, 0, false}, Stored{INT_MIN, 33, 0, false}}) {
        int section = -5;
        bool descending = true;
        ReadSortColumn(s.value, s.count, section, descending);
        EXPECT_EQ(section, s.section) << s.value;
        EXPECT_EQ(descending, s.descending) << s.value;
        // The value is widened before std::abs because abs(INT_MIN) overflows int; only non-zero
        // values within range round-trip.
        if (s.value != 0 && std::abs(qint64(s.value)) <= s.count) {
            EXPECT_EQ(SortColumnValue(section, descending), s.value);
        }
    }
}
