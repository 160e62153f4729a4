/*
 * Checks how ExportOptionsFromSettings reads export options from Settings and how
 * StoreExportOptions writes them back. Fresh settings must give the same values as a default-built
 * ExportOptions. A read must apply its restore rules, and a store followed by a second read must
 * return the changed values.
 */
#include "exporttest.h"

#include "exporting/exportsettings.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

using namespace vgc;

using ExportSettingsTest = ExportTest;

TEST_F(ExportSettingsTest, DefaultsMatchThePreferences)
{
    Settings settings(std::make_unique<MemorySecretStore>());
    const ExportOptions fromPrefs = ExportOptionsFromSettings(settings);
    const ExportOptions plain;
    EXPECT_EQ(fromPrefs.csvDelimiter, plain.csvDelimiter);
    EXPECT_EQ(fromPrefs.csvBloc, plain.csvBloc);
    EXPECT_EQ(fromPrefs.csvLinebreaks, plain.csvLinebreaks);
    EXPECT_EQ(fromPrefs.sqlTableName, plain.sqlTableName);
    EXPECT_EQ(fromPrefs.sqlLinebreaks, plain.sqlLinebreaks);
    EXPECT_EQ(fromPrefs.sqlDate, plain.sqlDate);
    EXPECT_EQ(fromPrefs.lineBreak, plain.lineBreak);
    EXPECT_EQ(fromPrefs.sqlDrop, plain.sqlDrop);
    EXPECT_EQ(fromPrefs.sqlCreate, plain.sqlCreate);
    EXPECT_EQ(fromPrefs.copyPictures, plain.copyPictures);
    EXPECT_EQ(fromPrefs.copyPicturesNew, plain.copyPicturesNew);
    EXPECT_EQ(fromPrefs.exportBoth, plain.exportBoth);
    EXPECT_EQ(fromPrefs.forcePicSizeW, plain.forcePicSizeW);
    EXPECT_EQ(fromPrefs.xmlPicNamOriginal, plain.xmlPicNamOriginal);
}

TEST_F(ExportSettingsTest, RestoreRulesAndRoundTrip)
{
    Settings settings(std::make_unique<MemorySecretStore>());
    // Of these four sort fields only Platform and Year come back in sortFields; Description and
    // Comments are dropped on read.
    settings.Export.Sort.Fields = {QStringLiteral("Platform"), QStringLiteral("Description"), QStringLiteral("Year"),
                                   QStringLiteral("Comments")};
    // With SQLUpdate stored, the read gives sqlDrop and sqlCreate as false.
    settings.Export.SQL.SQLUpdate = true;
    settings.Export.CSV.Fields = {QStringLiteral("Number"), QStringLiteral("URL")};
    ExportOptions o = ExportOptionsFromSettings(settings);
    EXPECT_EQ(o.sortFields, (QStringList{QStringLiteral("Platform"), QStringLiteral("Year")}));
    EXPECT_FALSE(o.sqlDrop);
    EXPECT_FALSE(o.sqlCreate);

    o.gameState = StateChecked;
    o.csvDelimiter = QStringLiteral("[tab]");
    o.imgFileName = 2;
    // gameState, csvDelimiter and imgFileName must survive a store and a fresh read unchanged, and
    // csvFields must equal whatever the store left in the settings.
    StoreExportOptions(settings, o);
    const ExportOptions back = ExportOptionsFromSettings(settings);
    EXPECT_EQ(back.gameState, StateChecked);
    EXPECT_EQ(back.csvDelimiter, QStringLiteral("[tab]"));
    EXPECT_EQ(back.csvFields, settings.Export.CSV.Fields);
    EXPECT_EQ(back.imgFileName, 2);
}
