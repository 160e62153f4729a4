/*
 * Checks the field table's fixed data: the kind of each field id, which ids can be grouped, the
 * lookups from display name to tag, id and SQL type, and the pick-list names. One test replaces
 * the display names and shows that name lookups, including reading a game's value by name, follow
 * the new names while tags and attribute names stay the same.
 */
#include "catalog/game.h"
#include "testlocale.h"

using namespace vgc;

using FieldsTest = LocaleTest;

TEST_F(FieldsTest, KindsAndUnknownIds)
{
    EXPECT_EQ(FieldKindOf(Number), FieldKind::Integer);
    EXPECT_EQ(FieldKindOf(Rating), FieldKind::Rating);
    EXPECT_EQ(FieldKindOf(Date), FieldKind::Date);
    EXPECT_EQ(FieldKindOf(Checked), FieldKind::ShortText);
    EXPECT_EQ(FieldKindOf(CustomField3), FieldKind::LongText);
    // Ids outside the table, here 31 and -1, report Unknown rather than failing.
    EXPECT_EQ(FieldKindOf(31), FieldKind::Unknown);
    EXPECT_EQ(FieldKindOf(-1), FieldKind::Unknown);
    // Ids outside the table are also reported as not groupable.
    for (int f : {9, 10, 21, 23, 24, 25, 26, 30, -1, 31})
        EXPECT_FALSE(IsGroupable(f)) << f;
    for (int f : {0, 1, 5, 8, 22, 27, 29})
        EXPECT_TRUE(IsGroupable(f)) << f;
}

TEST_F(FieldsTest, LookupsByDisplayName)
{
    // Name lookups ignore case, as "media label" and "NUMBER OF DISKS" show. An unknown name gives
    // an empty string.
    EXPECT_EQ(TagOfName(QStringLiteral("Number")), QStringLiteral("NUM"));
    EXPECT_EQ(TagOfName(QStringLiteral("Date added")), QStringLiteral("DATEADD"));
    EXPECT_EQ(TagOfName(QStringLiteral("media label")), QStringLiteral("MEDIA"));
    EXPECT_EQ(TagOfName(QStringLiteral("nope")), QString());
    EXPECT_EQ(FieldIdOfName(QStringLiteral("NUMBER OF DISKS")), int(Disks));
    EXPECT_EQ(SqlTypeOfName(QStringLiteral("Date added")), QStringLiteral("DATE"));
    EXPECT_EQ(SqlTypeOfName(QStringLiteral("Rating")), QStringLiteral("FLOAT"));
    // Once ratings are truncated, the SQL type of Rating changes from FLOAT to INT, so the type
    // depends on the current options as well as on the field.
    catalogOptions().ratingTrunc = true;
    EXPECT_EQ(SqlTypeOfName(QStringLiteral("Rating")), QStringLiteral("INT"));
    EXPECT_EQ(SqlTypeOfName(QStringLiteral("unknown")), QString());
    EXPECT_EQ(AttributeName(OriginalTitle), QStringLiteral("OriginalTitle"));
    EXPECT_EQ(FieldIdOfAttribute(QStringLiteral("NetworkPlayers")), int(NetworkPlayers));
}

TEST_F(FieldsTest, TranslatedNamesChangeLookupsButNotTags)
{
    QStringList names = FieldNames();
    names[Number] = QStringLiteral("Numéro");
    names[Date] = QStringLiteral("Date d'ajout");
    SetFieldNames(names);
    EXPECT_EQ(TagOfName(QStringLiteral("numéro")), QStringLiteral("NUM"));
    // After the rename, the English name no longer matches any field.
    EXPECT_EQ(TagOfName(QStringLiteral("Number")), QString());
    EXPECT_EQ(AttributeName(Date), QStringLiteral("Date"));

    Game g;
    g.InitFields();
    g.setNumber(12);
    EXPECT_EQ(GameValueByName(g, QStringLiteral("Numéro")), QStringLiteral("12"));
    EXPECT_EQ(GameValueByName(g, QStringLiteral("Number")), QString());
}

TEST_F(FieldsTest, PickListsAreTheEightFields)
{
    QStringList lists;
    // Walks every field id and keeps the non-empty pick-list names in id order. Exactly eight
    // fields have one.
    for (int f = 0; f < FieldCount; ++f)
        if (!PickListName(f).isEmpty())
            lists << PickListName(f);
    EXPECT_EQ(lists, (QStringList{QStringLiteral("Platform"), QStringLiteral("Media"), QStringLiteral("Series"),
                                  QStringLiteral("Category"), QStringLiteral("Classification"), QStringLiteral("Languages"),
                                  QStringLiteral("Borrowers"), QStringLiteral("CustomField1")}));
}
