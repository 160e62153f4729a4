/*
 * Holds one table of field metadata indexed by FieldId: attribute name, export tag, English
 * display name, kind, SQL type, pick-list name and groupable flag, with lookups over it. Ids
 * outside the table give an empty string, Unknown or false. A separate program-wide list of
 * display names starts from the table's names and can be replaced as a whole. It serves every
 * lookup by display name; the picture caption is kept beside it and reset with it.
 */
#include "catalog/fields.h"

#include "catalog/catalogoptions.h"
#include "catalog/game.h"

namespace vgc {

namespace {

// One row per field. pickList is null for a field without a drop-down list.
struct FieldInfo
{
    const char *attribute;
    const char *tag;
    const char *displayName;
    FieldKind kind;
    const char *sqlType;
    const char *pickList;
    bool groupable;
};

// Rows are read by FieldId, so their order must match the enum. Checked is ShortText/TEXT and
// Rating is FLOAT here.
constexpr FieldInfo kFields[FieldCount] = {
    {"Number", "NUM", "Number", FieldKind::Integer, "INT", nullptr, true},
    {"Checked", "CHECKED", "Checked", FieldKind::ShortText, "TEXT", nullptr, true},
    {"MediaLabel", "MEDIA", "Media Label", FieldKind::ShortText, "TEXT", nullptr, true},
    {"OriginalTitle", "ORIGINALTITLE", "Original Title", FieldKind::ShortText, "TEXT", nullptr, true},
    {"TranslatedTitle", "TRANSLATEDTITLE", "Translated Title", FieldKind::ShortText, "TEXT", nullptr, true},
    {"FormattedTitle", "FORMATTEDTITLE", "Formatted Title", FieldKind::ShortText, "TEXT", nullptr, true},
    {"Platform", "PLATFORM", "Platform", FieldKind::ShortText, "TEXT", "Platform", true},
    {"MediaType", "MEDIATYPE", "Media Type", FieldKind::ShortText, "TEXT", "Media", true},
    {"Date", "DATEADD", "Date added", FieldKind::Date, "DATE", nullptr, true},
    {"Description", "DESCRIPTION", "Description", FieldKind::LongText, "TEXT", nullptr, false},
    {"URL", "URL", "URL", FieldKind::ShortText, "TEXT", nullptr, false},
    {"Series", "SERIES", "Series", FieldKind::ShortText, "TEXT", "Series", true},
    {"Category", "CATEGORY", "Category", FieldKind::ShortText, "TEXT", "Category", true},
    {"Classification", "CLASSIFICATION", "Classification", FieldKind::ShortText, "TEXT", "Classification", true},
    {"Languages", "LANGUAGES", "Languages", FieldKind::ShortText, "TEXT", "Languages", true},
    {"Developer", "DEVELOPER", "Developer", FieldKind::ShortText, "TEXT", nullptr, true},
    {"Publisher", "PUBLISHER", "Publisher", FieldKind::ShortText, "TEXT", nullptr, true},
    {"Year", "YEAR", "Year", FieldKind::Integer, "INT", nullptr, true},
    {"Disks", "DISKS", "Number of disks", FieldKind::Integer, "INT", nullptr, true},
    {"LocalPlayers", "LOCALPLAYERS", "Local Players", FieldKind::Integer, "INT", nullptr, true},
    {"NetworkPlayers", "NETWORKPLAYERS", "Network Players", FieldKind::Integer, "INT", nullptr, true},
    {"Comments", "COMMENTS", "Comments", FieldKind::LongText, "TEXT", nullptr, false},
    {"Rating", "RATING", "Rating", FieldKind::Rating, "FLOAT", nullptr, true},
    {"Awards", "AWARDS", "Awards", FieldKind::LongText, "TEXT", nullptr, false},
    {"Reviews", "REVIEWS", "Reviews", FieldKind::LongText, "TEXT", nullptr, false},
    {"Hints", "HINTS", "Hints", FieldKind::LongText, "TEXT", nullptr, false},
    {"Cheats", "CHEATS", "Cheats", FieldKind::LongText, "TEXT", nullptr, false},
    {"Borrower", "BORROWER", "Borrower", FieldKind::ShortText, "TEXT", "Borrowers", true},
    {"CustomField1", "CUSTOMFIELD1", "Custom Field 1", FieldKind::ShortText, "TEXT", "CustomField1", true},
    {"CustomField2", "CUSTOMFIELD2", "Custom Field 2", FieldKind::ShortText, "TEXT", nullptr, true},
    {"CustomField3", "CUSTOMFIELD3", "Custom Field 3", FieldKind::LongText, "TEXT", nullptr, false},
};

// Names come in table order, so position i is the name of field i.
QStringList defaultNames()
{
    QStringList names;
    names.reserve(FieldCount);
    for (const FieldInfo &f : kFields)
        names << QString::fromLatin1(f.displayName);
    return names;
}

QStringList &fieldNameList()
{
    // Built from the defaults on first use; later calls return the same list, which SetFieldNames
    // and ResetFieldNames overwrite.
    static QStringList names = defaultNames();
    return names;
}

} // namespace

FieldKind FieldKindOf(int field)
{
    // The unsigned cast turns negative ids, AllFields included, into huge values, so one
    // comparison rejects both ends and gives Unknown.
    return static_cast<unsigned>(field) < FieldCount ? kFields[field].kind : FieldKind::Unknown;
}

bool IsGroupable(int field)
{
    // The long-text fields and URL are not groupable.
    return isValidField(field) && kFields[field].groupable;
}

QString AttributeName(int field)
{
    return isValidField(field) ? QString::fromLatin1(kFields[field].attribute) : QString();
}

QString ExportTag(int field)
{
    return isValidField(field) ? QString::fromLatin1(kFields[field].tag) : QString();
}

QString DefaultDisplayName(int field)
{
    return isValidField(field) ? QString::fromLatin1(kFields[field].displayName) : QString();
}

QString SqlTypeOf(int field)
{
    if (!isValidField(field))
        return QString();
    // The option is read at each call, so the rating's type follows the current truncation
    // setting.
    if (field == Rating && catalogOptions().ratingTrunc)
        return QStringLiteral("INT");
    return QString::fromLatin1(kFields[field].sqlType);
}

int FieldIdOfAttribute(const QString &attribute)
{
    // A linear, case-sensitive match on the attribute name, not on the display name.
    for (int i = 0; i < FieldCount; ++i)
        if (attribute == QLatin1String(kFields[i].attribute))
            return i;
    return -1;
}

QString PickListName(int field)
{
    return isValidField(field) && kFields[field].pickList ? QString::fromLatin1(kFields[field].pickList) : QString();
}

const QStringList &FieldNames()
{
    return fieldNameList();
}

void SetFieldNames(const QStringList &names)
{
    // A list of the wrong size is ignored, which keeps position i naming field i.
    if (names.size() == FieldCount)
        fieldNameList() = names;
}

namespace {
QString &pictureCaption()
{
    // Defaults to "Picture" until a non-empty caption is set.
    static QString caption = QStringLiteral("Picture");
    return caption;
}
} // namespace

void ResetFieldNames()
{
    fieldNameList() = defaultNames();
    pictureCaption() = QStringLiteral("Picture");
}

const QString &PictureCaption()
{
    return pictureCaption();
}

void SetPictureCaption(const QString &caption)
{
    // An empty caption is ignored, so the caption is never blank.
    if (!caption.isEmpty())
        pictureCaption() = caption;
}

// Matches ignore letter case, and the first match wins: if a translation repeats a name, the lower
// field id is returned. Returns -1 when nothing matches.
int FieldIdOfName(const QString &displayName)
{
    const QStringList &names = fieldNameList();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(displayName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString SqlTypeOfName(const QString &displayName)
{
    // An unknown name gives -1, which SqlTypeOf answers with an empty string.
    return SqlTypeOf(FieldIdOfName(displayName));
}

QString TagOfName(const QString &displayName)
{
    return ExportTag(FieldIdOfName(displayName));
}

QString GameValueByName(const Game &game, const QString &displayName)
{
    const int field = FieldIdOfName(displayName);
    // An unknown name returns empty without reading the game.
    return field < 0 ? QString() : game.GetFieldValue(field, false);
}

} // namespace vgc
