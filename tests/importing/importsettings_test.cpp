/*
 * Checks that import options read from untouched preferences equal a default-constructed
 * ImportOptions and that changed options read back. It also checks that the last imported file is
 * kept per format. Finally, column assignments remembered per source layout must survive a save
 * and load of the preferences file, capped in number with the newest first.
 */
#include "testutil.h"

#include "importing/importsettings.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QTemporaryDir>

using namespace vgc;

TEST(ImportSettings, DefaultsMatchThePreferences)
{
    // A MemorySecretStore keeps secrets in memory; nothing is loaded here, so every setting holds
    // its default.
    Settings s(std::make_unique<MemorySecretStore>());
    // fromPrefs comes from untouched settings and defaults from the default constructor, so each
    // comparison below fails if only one side's default changes.
    const ImportOptions fromPrefs = ImportOptionsFromSettings(s), defaults;
    EXPECT_EQ(fromPrefs.allowDup, defaults.allowDup);
    EXPECT_EQ(fromPrefs.autoAssign, defaults.autoAssign);
    EXPECT_EQ(fromPrefs.picImport, defaults.picImport);
    EXPECT_EQ(fromPrefs.delim, defaults.delim);
    EXPECT_EQ(fromPrefs.quote, defaults.quote);
    EXPECT_EQ(fromPrefs.firstLineHeaders, defaults.firstLineHeaders);
    EXPECT_EQ(fromPrefs.linebreaks, defaults.linebreaks);
    EXPECT_EQ(fromPrefs.firstAvailable, defaults.firstAvailable);
    EXPECT_EQ(fromPrefs.picNaming, defaults.picNaming);
    EXPECT_EQ(fromPrefs.catalogPrefix, defaults.catalogPrefix);

    ImportOptions changed;
    changed.delim = QStringLiteral(";");
    changed.from = QStringLiteral("Games");
    changed.allowDup = false;
    // The round trip covers three kinds of field: a delimiter, a source table name and a flag
    // turned away from its default.
    StoreImportOptions(s, changed);
    const ImportOptions back = ImportOptionsFromSettings(s);
    EXPECT_EQ(back.delim, QStringLiteral(";"));
    EXPECT_EQ(back.from, QStringLiteral("Games"));
    EXPECT_FALSE(back.allowDup);
}

TEST(ImportSettings, LastFilePerFormat)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("a=b.csv")); // "=" in the name survives
    QFile(csv).open(QIODevice::WriteOnly);
    Settings s(std::make_unique<MemorySecretStore>());
    // The second Csv call replaces the first entry instead of adding one, so the list ends with
    // two entries, one per format.
    SetLastImportFile(s, ImportFormat::Csv, dir.filePath(QStringLiteral("old.csv")));
    SetLastImportFile(s, ImportFormat::Csv, csv);
    SetLastImportFile(s, ImportFormat::Mdb, dir.filePath(QStringLiteral("gone.mdb")));
    EXPECT_EQ(s.Import.LastFiles.size(), 2);
    EXPECT_EQ(LastImportFile(s, ImportFormat::Csv), csv);
    // The Mdb path stays in the list, as the size check shows, but the lookup gives an empty
    // string because the file does not exist.
    EXPECT_EQ(LastImportFile(s, ImportFormat::Mdb), QString()); // no longer there
    EXPECT_EQ(LastImportFile(s, ImportFormat::Qvr), QString());
}

// Column assignments per source layout survive the preferences file; the newest come first and
// the list stays short.
TEST(ImportSettings, RememberedLayoutsRoundTrip)
{
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.xml"));
    // The layout key mixes unit separators, quotes and characters that XML must escape, so reading
    // it back also checks escaping in the preferences file.
    const QString layout = QStringLiteral("3\x1fNumber\x1fTitre \"<&>\"\x1f");
    {
        Settings s(std::make_unique<MemorySecretStore>());
        s.Load({QStringLiteral("/prefs"), prefs});
        // Thirty numeric layouts plus the quoted one make 31 distinct entries, more than the 20
        // the list keeps.
        for (int i = 0; i < 30; ++i)
            RememberLayoutFields(s, QString::number(i), {QStringLiteral("Year")});
        RememberLayoutFields(s, layout, {QStringLiteral("Number"), QStringLiteral("OriginalTitle")});
        // A second call for the same layout replaces its fields instead of adding an entry; an
        // empty string marks an unassigned column.
        RememberLayoutFields(s, layout, {QString(), QStringLiteral("OriginalTitle"), QStringLiteral("Picture")});
        EXPECT_EQ(s.Import.CSV.Layouts.size(), 20);
        ASSERT_TRUE(s.Save());
    }
    Settings back(std::make_unique<MemorySecretStore>());
    back.Load({QStringLiteral("/prefs"), prefs});
    EXPECT_EQ(RememberedLayoutFields(back, layout), (QStringList{QString(), QStringLiteral("OriginalTitle"), QStringLiteral("Picture")}));
    EXPECT_EQ(RememberedLayoutFields(back, QStringLiteral("29")), QStringList{QStringLiteral("Year")});
    // Newest first and 20 kept means the quoted layout and "29" down to "11" remain, so "0" to
    // "10" are gone.
    EXPECT_TRUE(RememberedLayoutFields(back, QStringLiteral("0")).isEmpty()); // pushed out by newer ones
    EXPECT_TRUE(RememberedLayoutFields(back, QStringLiteral("unknown")).isEmpty());
}
