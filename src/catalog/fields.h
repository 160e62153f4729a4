#pragma once

#include <QString>
#include <QStringList>

namespace vgc {

// Identifier of one of the 31 fields of a game. -1 stands for "all fields" where an operation
// accepts it; values above 30 name no field.
enum FieldId : int {
    AllFields = -1,
    Number = 0,
    Checked,
    MediaLabel,
    OriginalTitle,
    TranslatedTitle,
    FormattedTitle,
    Platform,
    MediaType,
    Date,
    Description,
    URL,
    Series,
    Category,
    Classification,
    Languages,
    Developer,
    Publisher,
    Year,
    Disks,
    LocalPlayers,
    NetworkPlayers,
    Comments,
    Rating,
    Awards,
    Reviews,
    Hints,
    Cheats,
    Borrower,
    CustomField1,
    CustomField2,
    CustomField3,
    FieldCount
};

enum class FieldKind : int { Integer = 0, Rating = 1, Date = 2, ShortText = 3, LongText = 4, Unknown = 5 };

inline bool isValidField(int field)
{
    return field >= 0 && field < FieldCount;
}

FieldKind FieldKindOf(int field);
bool IsGroupable(int field);
QString AttributeName(int field);        // XML attribute / preference name, e.g. "OriginalTitle"
QString ExportTag(int field);            // upper-case export tag, e.g. "NUM"
QString DefaultDisplayName(int field);   // English display name, e.g. "Date added"
QString SqlTypeOf(int field);            // "INT", "DATE", "FLOAT" or "TEXT" (rating follows RatingTrunc)
int FieldIdOfAttribute(const QString &attribute); // exact match, -1 when unknown

// The eight fields with a drop-down value list, and the preference element of each list.
inline constexpr int PickListFields[] = {Platform, MediaType, Series, Category, Classification, Languages, Borrower, CustomField1};
QString PickListName(int field); // empty for a field without a list

// The program-wide field-name list: the current display names in FieldId order. Translation
// replaces them; look-ups by display name go through it, ignoring letter case.
const QStringList &FieldNames();
void SetFieldNames(const QStringList &names); // must hold FieldCount names; others are ignored
void ResetFieldNames(); // also the picture caption

// The program-wide caption of the picture where a list names it beside the fields ("Picture";
// the language replaces it).
const QString &PictureCaption();
void SetPictureCaption(const QString &caption);

int FieldIdOfName(const QString &displayName);
QString SqlTypeOfName(const QString &displayName);
QString TagOfName(const QString &displayName);

class Game;
QString GameValueByName(const Game &game, const QString &displayName);

} // namespace vgc
