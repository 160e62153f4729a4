// The export window driven by its controls: each format, its options, the templates and the
// preferences the window leaves behind.
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/catalogfile.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/common/filemanager.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/exporting/exportwin.h"
#include "gui/exporting/templateeditor.h"
#include "gui/numbering/fieldsframe.h"
#include "gui/numbering/includegamframe.h"
#include "gui/numbering/sortbyframe.h"
#include "settings/settings.h"

#include <Qsci/qsciscintilla.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace vgc;

namespace {

// Each test gets a fresh program folder and reset settings, three games, and hooks for message
// boxes and the shell. Game 1 has original title Zeta and translated title Mu and carries a 4x4
// PNG; game 2 is Alpha/Alpha and unchecked; game 3 is Mu/Zeta.
class ExportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        settings().Options.Export.OpenExportedFile = false;
        settings().Options.Export.RememberLastFile = false;
        catalogFile = dir.filePath(QStringLiteral("games.qvr"));
        // Every message box is answered from the answers list, and with 2 once the list is empty;
        // its text is kept in asked.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return answers.isEmpty() ? 2 : answers.takeFirst();
        });
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
        const char *titles[] = {"Zeta", "Alpha", "Mu"};
        for (int i = 0; i < 3; ++i) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(i + 1);
            g.setText(OriginalTitle, QLatin1String(titles[i]));
            // Translated titles are the original titles in reverse order, so sorting by translated
            // title gives a different order from sorting by original title.
            g.setText(TranslatedTitle, QLatin1String(titles[2 - i]));
            g.setChecked(i != 1);
        }
        (*list.begin())->setPictureData(png);
        (*list.begin())->setPictureName(QStringLiteral(".png"));
        // The shell is never called; the URLs it would open are recorded instead.
        SetShellOpener([this](const QUrl &url) { opened << url; });
    }
    void TearDown() override
    {
        MessageWin::setAnswerHook(nullptr);
        SetShellOpener(nullptr);
        // One test changes the field captions; restoring them keeps the other tests on the default
        // names.
        ResetFieldNames();
    }

    template <typename T>
    T *child(QWidget *w, const char *name)
    {
        // A missing control is reported as a failure, but null is still returned, so callers that
        // use the result crash instead of going on.
        T *c = w->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Runs "&Export..." with the save dialog answered by `target`.
    void exportTo(ExportWin &win, const QString &target)
    {
        // Records the title, the filter, the extension and the proposed name the window passes to
        // the save dialog, and answers with the given target.
        win.ChooseTarget = [this, target](const QString &title, const QString &filter, const QString &ext, const QString &,
                                          const QString &proposed) {
            dialogs << QStringList{title, filter, ext, proposed};
            return target;
        };
        // Button 3 is Export.
        QTest::mouseClick(win.button(3), Qt::LeftButton);
    }

    static QString read(const QString &file)
    {
        QFile f(file);
        // An unreadable file reads as "<missing>", so a failed check shows a clear value instead
        // of an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    QString catalogFile;
    GameList list;
    QStringList asked;
    QList<int> answers;
    QList<QStringList> dialogs;
    QList<QUrl> opened;
};

TEST_F(ExportWindowTest, EachFormatWithItsOptions)
{
    ExportWin win(&list, catalogFile);
    win.show();
    // Export is disabled until a format is chosen.
    EXPECT_FALSE(win.button(3)->isEnabled()); // no format chosen yet
    auto *formats = child<QListWidget>(&win, "LvFormat");
    ASSERT_EQ(formats->count(), 6);

    // HTML: a list of the included (checked) games, sorted by translated title.
    formats->setCurrentRow(0);
    EXPECT_TRUE(win.button(3)->isEnabled());
    win.findChild<IncludegamFrame *>()->SetState(StateChecked);
    win.findChild<SortByFrame *>()->SetOrderIndex(SortByFrame::ByTranslatedTitle);
    win.Templates()->Editor()->setText(QStringLiteral("<ul>$$ITEM_BEGIN<li>$$ITEM_ORIGINALTITLE</li>$$ITEM_END</ul>"));
    const QString html = dir.filePath(QStringLiteral("out/list.html"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    exportTo(win, html);
    // Only the checked games 1 and 3 are exported. Sorted by translated title, Mu (Zeta) comes
    // before Zeta (Mu), so the original titles come out as Zeta, Mu; the file ends with CRLF.
    EXPECT_EQ(read(html), QStringLiteral("<ul><li>Zeta</li><li>Mu</li></ul>\r\n"));
    // The proposed name comes from the catalog file games.qvr with the format's extension.
    EXPECT_EQ(dialogs.back(), (QStringList{QStringLiteral("Export to HTML"), QStringLiteral("HTML Files (*.html *.htm)"),
                                           QStringLiteral("html"), QStringLiteral("games.html")}));
    // The catalog keeps the export's order.
    EXPECT_EQ((*list.begin())->text(TranslatedTitle), QStringLiteral("Alpha"));

    // Delimited text.
    formats->setCurrentRow(1);
    child<QComboBox>(&win, "ECSVDelimiter")->setCurrentText(QStringLiteral(";"));
    // An empty block character leaves values unquoted.
    child<QComboBox>(&win, "ECSVBloc")->setCurrentText(QString());
    child<QCheckBox>(&win, "CBCSVColumnTitles")->setChecked(true);
    child<QCheckBox>(&win, "CBCopyPictures")->setChecked(false);
    child<FieldsFrame>(&win, "FieldsCSV")->SetSelectedNames({FieldNames()[Number], FieldNames()[OriginalTitle]});
    win.findChild<SortByFrame *>()->SetOrderIndex(SortByFrame::ByNumber);
    const QString csv = dir.filePath(QStringLiteral("out/list.csv"));
    exportTo(win, csv);
    // With column titles on, the field captions come first. The games follow by number, 1 and 3,
    // without game 2.
    EXPECT_EQ(read(csv), FieldNames()[Number] + u';' + FieldNames()[OriginalTitle] + QStringLiteral("\r\n1;Zeta\r\n3;Mu\r\n"));

    // SQL in update mode: no drop or create, and the number is taken out of the fields.
    formats->setCurrentRow(2);
    child<QLineEdit>(&win, "ESQLTableName")->setText(QStringLiteral("games"));
    auto *update = child<QCheckBox>(&win, "CBSQLUpdate");
    update->setChecked(true);
    EXPECT_FALSE(child<QCheckBox>(&win, "CBSQLDrop")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&win, "CBSQLCreate")->isChecked());
    // Number is selected on purpose, to show that update mode moves it into the WHERE clause.
    child<FieldsFrame>(&win, "FieldsSQL")->SetSelectedNames({FieldNames()[Number], FieldNames()[OriginalTitle]});
    const QString sql = dir.filePath(QStringLiteral("out/list.sql"));
    exportTo(win, sql);
    EXPECT_EQ(read(sql), QStringLiteral("UPDATE games SET ORIGINALTITLE = 'Zeta' WHERE NUM = 1;\r\n"
                                        "UPDATE games SET ORIGINALTITLE = 'Mu' WHERE NUM = 3;\r\n"));
    // After the export, the number is no longer among the selected SQL fields.
    EXPECT_EQ(child<FieldsFrame>(&win, "FieldsSQL")->SelectedNames(), QStringList{FieldNames()[OriginalTitle]});
    update->setChecked(false);
    // Drop becomes available again once update mode is off.
    EXPECT_TRUE(child<QCheckBox>(&win, "CBSQLDrop")->isEnabled());

    // Pictures by game number; the sort and picture boxes do not apply.
    formats->setCurrentRow(3);
    EXPECT_FALSE(win.findChild<SortByFrame *>()->isVisible());
    EXPECT_FALSE(child<QGroupBox>(&win, "grpImages")->isVisible());
    child<QRadioButton>(&win, "RBImgNumber")->setChecked(true);
    QDir().mkpath(dir.filePath(QStringLiteral("pics")));
    exportTo(win, dir.filePath(QStringLiteral("pics/cover")));
    // Only game 1 has picture data. It is named by its number, in the chosen folder, and the name
    // typed in the dialog is not used.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("pics/1.png"))));
    // This format has no extension of its own, so the proposed name ends in a bare dot.
    EXPECT_EQ(dialogs.back().value(3), QStringLiteral("games.")); // no extension of its own

    // XML and binary catalogs hold the included games and open again.
    formats->setCurrentRow(4);
    child<QRadioButton>(&win, "RBPicNamingNum")->setChecked(true);
    child<QCheckBox>(&win, "CBCopyPictures")->setChecked(true);
    const QString xml = dir.filePath(QStringLiteral("out/copy.xml"));
    exportTo(win, xml);
    formats->setCurrentRow(5);
    const QString qvr = dir.filePath(QStringLiteral("out/copy.qvr"));
    exportTo(win, qvr);
    for (const QString &file : {xml, qvr}) {
        GameList copy;
        LoadCatalogFile(copy, file);
        // Each copy holds the two checked games.
        EXPECT_EQ(copy.Count(), 2) << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("out/1.png")))); // the XML copy's picture
    // Each export only reported where it went.
    EXPECT_EQ(asked.size(), 6);
    for (const QString &text : asked)
        EXPECT_TRUE(text.startsWith(QStringLiteral("The export is finished:"))) << text.toStdString();
    EXPECT_TRUE(win.exported());

    // What the window leaves in the preferences when it closes.
    win.Templates()->Files(TemplateEditor::Full)->SetModified(false);
    win.reject();
    const ExportKeys &e = settings().Export;
    EXPECT_EQ(e.Includegam, int(StateChecked));
    // The last sort chosen, by number, is stored as 0.
    EXPECT_EQ(e.Sort.Order, 0);
    EXPECT_EQ(e.CSV.Delimiter, QStringLiteral(";"));
    EXPECT_TRUE(e.CSV.Bloc.isEmpty());
    EXPECT_TRUE(e.CSV.ColumnTitles);
    // Field lists are stored by internal names, not by captions.
    EXPECT_EQ(e.CSV.Fields, (QStringList{QStringLiteral("Number"), QStringLiteral("OriginalTitle")}));
    EXPECT_EQ(e.SQL.SQLTableName, QStringLiteral("games"));
    EXPECT_FALSE(e.SQL.SQLUpdate);
    EXPECT_EQ(e.SQL.Fields, QStringList{QStringLiteral("OriginalTitle")});
    // The by-number picture naming is stored as 1.
    EXPECT_EQ(e.ImgFileName, 1);
    EXPECT_TRUE(e.XML.XMLPicNamNum);
    EXPECT_TRUE(settings().Options.Export.CopyPictures);
    // The export folder is the folder of the last export, the binary copy in out.
    EXPECT_EQ(QDir(settings().Folders[FolderExport].Path), QDir(dir.filePath(QStringLiteral("out"))));
    EXPECT_GT(e.WindowWidth, 0);
}

TEST_F(ExportWindowTest, FailedExportIsShownAndWindowStays)
{
    ExportWin win(&list, catalogFile);
    win.show();
    child<QListWidget>(&win, "LvFormat")->setCurrentRow(1);
    child<FieldsFrame>(&win, "FieldsCSV")->SetSelectedNames({FieldNames()[Number]});
    // The folder does not exist, so saving fails and the window reports it.
    exportTo(win, dir.filePath(QStringLiteral("no/such/folder/out.csv")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().startsWith(QStringLiteral("Unable to save file"))) << asked.front().toStdString();
    // The window stays open after the failure.
    EXPECT_TRUE(win.isVisible());
}

TEST_F(ExportWindowTest, CancelledExportKeepsTheTarget)
{
    // 197 more games, which gives the export time to stop for events before it is done.
    for (int i = 4; i <= 200; ++i) {
        Game &g = list.AddNew();
        g.InitFields();
        g.setNumber(i);
    }
    const QString target = dir.filePath(QStringLiteral("list.csv"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ExportWin win(&list, catalogFile);
    win.show();
    child<QListWidget>(&win, "LvFormat")->setCurrentRow(1);
    child<FieldsFrame>(&win, "FieldsCSV")->SetSelectedNames({FieldNames()[Number]});
    // Cancel as soon as the export lets the window breathe.
    QTimer::singleShot(0, &win, [&win] {
        auto *progress = win.findChild<ProgressWin *>();
        ASSERT_TRUE(progress && progress->cancelButton()->isVisible());
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    exportTo(win, target);
    // The cancelled export leaves the existing file untouched.
    EXPECT_EQ(read(target), QStringLiteral("old"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString(); // a cancel is no error
    EXPECT_TRUE(win.isVisible());
    // The pages are enabled again after the cancel.
    EXPECT_TRUE(child<QWidget>(&win, "Pages")->isEnabled());
}

TEST_F(ExportWindowTest, TemplateFilesTagsAndPreview)
{
    const QString saved = dir.filePath(QStringLiteral("mine.html"));
    {
        ExportWin win(&list, catalogFile);
        win.show();
        child<QListWidget>(&win, "LvFormat")->setCurrentRow(0);
        TemplateEditor *t = win.Templates();
        QsciScintilla *editor = t->Editor();

        // Tags go in at the cursor, from the menu the window offers.
        editor->setText(QStringLiteral("<p></p>"));
        // Column 3 is the position between <p> and </p>.
        editor->setCursorPosition(0, 3);
        QAction *title = nullptr;
        // The tags sit in submenus; the one inserting the original title is found by its data, and
        // its label is the field's caption.
        for (QAction *sub : t->TagMenu()->actions())
            if (sub->menu())
                for (QAction *a : sub->menu()->actions())
                    if (a->data().toString() == QStringLiteral("$$ITEM_ORIGINALTITLE"))
                        title = a;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), FieldNames()[OriginalTitle]);
        editor->setText(QStringLiteral("<p></p>"));
        editor->setCursorPosition(0, 3);
        title->trigger();
        EXPECT_EQ(editor->text(), QStringLiteral("<p>$$ITEM_ORIGINALTITLE</p>"));
        // Inserting a tag marks the Full template modified.
        EXPECT_TRUE(t->Files(TemplateEditor::Full)->modified());

        // The preview renders the displayed template over the games.
        editor->setText(QStringLiteral("$$ITEM_BEGIN<b>$$ITEM_ORIGINALTITLE</b> $$ITEM_END"));
        // Tab 1 is the preview, which renders the text now in the editor.
        t->Tabs()->setCurrentIndex(1);
        EXPECT_TRUE(t->PreviewBrowser()->toPlainText().contains(QStringLiteral("Zeta"))) << t->PreviewBrowser()->toPlainText().toStdString();

        // A template that cannot be read is reported; the template starts empty.
        asked.clear();
        t->Display(TemplateEditor::Individual);
        EXPECT_FALSE(t->OpenTemplate(TemplateEditor::Individual, dir.filePath(QStringLiteral("missing.html"))));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.front().startsWith(QStringLiteral("Unable to load file"))) << asked.front().toStdString();
        // After the failed load the Individual template is empty, and the editor shows it.
        EXPECT_TRUE(editor->text().isEmpty());
        t->Display(TemplateEditor::Full);

        // Ctrl+Tab switches the displayed template.
        QApplication::setActiveWindow(&win);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(t->Displayed(), TemplateEditor::Individual);
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(t->Displayed(), TemplateEditor::Full);

        // Switching templates keeps each text.
        t->Display(TemplateEditor::Individual);
        editor->setText(QStringLiteral("<h1>$$ITEM_ORIGINALTITLE</h1>"));
        t->Display(TemplateEditor::Full);
        // Each template keeps its own text while the other one is displayed.
        EXPECT_EQ(t->Text(TemplateEditor::Individual), QStringLiteral("<h1>$$ITEM_ORIGINALTITLE</h1>"));
        EXPECT_EQ(editor->text(), QStringLiteral("$$ITEM_BEGIN<b>$$ITEM_ORIGINALTITLE</b> $$ITEM_END"));

        // Closing asks for each modified template; Cancel keeps the window, Yes saves, No drops.
        t->Files(TemplateEditor::Full)->ChooseSaveFile = [saved](const QString &) { return saved; };
        // Answer 3 cancels the first question, so the window stays open.
        answers = {3};
        win.reject();
        EXPECT_TRUE(win.isVisible());
        asked.clear();
        // Yes saves the Full template, and 2 (No) drops the Individual one. The questions come in
        // that order, Full first.
        answers = {1, 2};
        win.reject();
        EXPECT_FALSE(win.isVisible());
        EXPECT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked.value(0).startsWith(QStringLiteral("HTML template for Full listing has been modified")));
        EXPECT_TRUE(asked.value(1).startsWith(QStringLiteral("HTML template for Individual listing has been modified")));
        // The saved template ends with CRLF.
        EXPECT_EQ(read(saved), QStringLiteral("$$ITEM_BEGIN<b>$$ITEM_ORIGINALTITLE</b> $$ITEM_END\r\n"));
    }
    // Saving the template records it as the last template and puts it first in the recent list.
    EXPECT_EQ(settings().Export.HTML.LastTemplate, saved);
    EXPECT_EQ(settings().Export.HTML.MRU.value(0), saved);

    // With LoadTemplate on, the next window opens the last template.
    settings().Options.Export.LoadTemplate = true;
    ExportWin again(&list, catalogFile);
    again.show();
    EXPECT_EQ(again.Templates()->Editor()->text(), QStringLiteral("$$ITEM_BEGIN<b>$$ITEM_ORIGINALTITLE</b> $$ITEM_END"));
    // The template loaded at start counts as unmodified.
    EXPECT_FALSE(again.Templates()->Files(TemplateEditor::Full)->modified());
    // The label shows the file name only, without its folder.
    EXPECT_EQ(child<QLabel>(&again, "LHTMLTemplateFileName")->text(), QStringLiteral("mine.html"));
}

// Field lists are kept by internal name: a language change leaves them whole, and preferences of
// older versions, which held the captions of their language, still read.
TEST_F(ExportWindowTest, FieldListsSurviveALanguageChange)
{
    // The language files are copied into the program folder, because old captions are recognised
    // through them.
    QDir().mkpath(dir.filePath(QStringLiteral("Languages")));
    for (const char *lang : {"French.lng", "German.lng"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Languages/") + QLatin1String(lang),
                                dir.filePath(QStringLiteral("Languages/")) + QLatin1String(lang)));
    ExportKeys &e = settings().Export;
    // The stored names are captions from other languages; one differs only in letter case, and "no
    // such" matches no field and is dropped.
    e.CSV.Fields = {QStringLiteral("Numéro"), QStringLiteral("URL"), QStringLiteral("Originaltitel"), QStringLiteral("no such")};
    e.SQL.Fields = {QStringLiteral("Year"), QStringLiteral("titre ORIGINAL")};
    e.Sort.Fields = {QStringLiteral("Jahr")};
    {
        ExportWin win(&list, catalogFile);
        // The choices are read when the window is shown, not when it is built.
        win.show(); // the window reads its choices when shown
        EXPECT_EQ(child<FieldsFrame>(&win, "FieldsCSV")->SelectedNames(),
                  (QStringList{QStringLiteral("Number"), QStringLiteral("URL"), QStringLiteral("Original Title")}));
        EXPECT_EQ(child<FieldsFrame>(&win, "FieldsSQL")->SelectedNames(),
                  (QStringList{QStringLiteral("Year"), QStringLiteral("Original Title")}));
        EXPECT_EQ(win.findChild<SortByFrame *>()->AdvancedFields(), QStringList{QStringLiteral("Year")});
    }

    // Chosen in French, read back in English.
    QStringList french = FieldNames();
    french[Number] = QStringLiteral("Numéro");
    french[OriginalTitle] = QStringLiteral("Titre original");
    // From here on the captions are French, while the preferences must still hold internal names.
    SetFieldNames(french);
    {
        ExportWin win(&list, catalogFile);
        win.show();
        child<FieldsFrame>(&win, "FieldsCSV")->SetSelectedNames({french[OriginalTitle], french[Number]});
        win.reject();
    }
    // The stored list keeps the chosen order, in internal names.
    EXPECT_EQ(e.CSV.Fields, (QStringList{QStringLiteral("OriginalTitle"), QStringLiteral("Number")}));
    ResetFieldNames();
    ExportWin win(&list, catalogFile);
    win.show();
    // With English captions back, the same list shows in English and in the same order.
    EXPECT_EQ(child<FieldsFrame>(&win, "FieldsCSV")->SelectedNames(), (QStringList{QStringLiteral("Original Title"), QStringLiteral("Number")}));
}

TEST_F(ExportWindowTest, DelimitedChoicesAndTheFinishedReport)
{
    (*list.begin())->setText(Description, QStringLiteral("one\r\ntwo"));
    ExportWin win(&list, catalogFile);
    win.show();
    child<QListWidget>(&win, "LvFormat")->setCurrentRow(1);
    child<QCheckBox>(&win, "CBCopyPictures")->setChecked(false);
    auto *fields = child<FieldsFrame>(&win, "FieldsCSV");
    // An empty selection makes the window ask before exporting.
    fields->SetSelectedNames({});
    const QString csv = dir.filePath(QStringLiteral("list.csv"));

    // No fields: the window asks, and No writes nothing.
    answers = {2};
    exportTo(win, csv);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().startsWith(QStringLiteral("No field is chosen"))) << asked.front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv));
    // The save dialog never opened, so the question came first.
    EXPECT_TRUE(dialogs.isEmpty()); // asked before the save dialog

    // An empty line break replacement keeps the breaks inside the quotes.
    fields->SetSelectedNames({FieldNames()[Number], FieldNames()[Description]});
    // An empty line break replacement keeps the CRLF inside the quoted value. The block character
    // was not changed here, so every value is quoted, including the empty descriptions of games 2
    // and 3.
    child<QComboBox>(&win, "ECSVLinebreaks")->setCurrentText(QString());
    asked.clear();
    // This answer goes to the finished report, where 2 is the button that hands the file's folder
    // to the shell.
    answers = {2};
    exportTo(win, csv);
    EXPECT_EQ(read(csv), QStringLiteral("\"1\",\"one\r\ntwo\"\r\n\"2\",\"\"\r\n\"3\",\"\"\r\n"));

    // The report names the file and its button opens the folder.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QDir::toNativeSeparators(csv))) << asked.front().toStdString();
    ASSERT_EQ(opened.size(), 1);
    // The shell gets the folder holding the exported file.
    EXPECT_EQ(QDir(opened.front().toLocalFile()), QDir(dir.path()));
}

// The preview shows the first games, but its header counts all the games the export writes.
TEST_F(ExportWindowTest, PreviewCountsEveryIncludedGame)
{
    // 27 more checked games with 2 disks each. Together with games 1 and 3 that makes 29 games,
    // and 27 × 2 = 54 disks, since the first three games add none.
    for (int i = 4; i <= 30; ++i) {
        Game &g = list.AddNew();
        g.InitFields();
        g.setNumber(i);
        g.setIntValue(Disks, 2);
        g.setChecked(true);
    }
    ExportWin win(&list, catalogFile);
    win.show();
    child<QListWidget>(&win, "LvFormat")->setCurrentRow(0);
    win.findChild<IncludegamFrame *>()->SetState(StateChecked);
    win.Templates()->Editor()->setText(QStringLiteral("<p>$$TOTALGAMES games, $$TOTALDISKS disks</p>$$ITEM_BEGIN$$ITEM_END"));
    win.PreviewTemplate();
    EXPECT_TRUE(win.Templates()->PreviewBrowser()->toPlainText().contains(QStringLiteral("29 games, 54 disks")))
        << win.Templates()->PreviewBrowser()->toPlainText().toStdString();
    // Marked unmodified so that destroying the window has no template to ask about.
    win.Templates()->Files(TemplateEditor::Full)->SetModified(false);
}

} // namespace
