#include "testutil.h"

#include "importing/importsettings.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QTemporaryDir>

using namespace vgc;

TEST(ImportSettings, DefaultsMatchThePreferences)
{
    Settings s(std::make_unique<MemorySecretStore>());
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
    SetLastImportFile(s, ImportFormat::Csv, dir.filePath(QStringLiteral("old.csv")));
    SetLastImportFile(s, ImportFormat::Csv, csv);
    SetLastImportFile(s, ImportFormat::Mdb, dir.filePath(QStringLiteral("gone.mdb")));
    EXPECT_EQ(s.Import.LastFiles.size(), 2);
    EXPECT_EQ(LastImportFile(s, ImportFormat::Csv), csv);
    EXPECT_EQ(LastImportFile(s, ImportFormat::Mdb), QString()); // no longer there
    EXPECT_EQ(LastImportFile(s, ImportFormat::Qvr), QString());
}
