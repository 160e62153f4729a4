// The import wizard driven by its controls: delimited text, Access, GCstar, field lists, failures.
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/common/dropdown.h"
#include "gui/common/filemanager.h"
#include "gui/dialogs/messagewin.h"
#include "gui/exporting/exportwin.h"
#include "gui/list/gamelistmodel.h"
#include "gui/main/mainwindow.h"
#include "gui/importing/importframe.h"
#include "gui/importing/importwin.h"
#include "importing/importsettings.h"
#include "importing/libraryfixtures.h"
#include "importing/previewtable.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vgc;

namespace {

QString fieldName(int field)
{
    // Gives the caption a field's menu entry shows, so helpers can pick entries by the text the
    // user sees.
    return FieldNames().value(field);
}

// Real files made by other programs, beside the repository (or beside its worktree folder).
QString sharedFixture(const QString &relative)
{
    // Looks one and then two folders above the source tree. It returns the first existing match as
    // an absolute path, or an empty string, which the tests treat as "skip".
    for (const char *up : {"/../shared/fixtures", "/../../shared/fixtures"}) {
        const QString path = QDir(QLatin1String(VGC_SOURCE_DIR) + QLatin1String(up)).filePath(relative);
        if (QFileInfo::exists(path))
            return QFileInfo(path).absoluteFilePath();
    }
    return QString();
}

// Each test gets its own program folder, a catalog file path that is never created in advance, and
// a catalog already holding one game.
class ImportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        settings().Options.GameInfo.FirstAvailable = false;
        QDir(dir.path()).mkpath(QStringLiteral("src"));
        QDir(dir.path()).mkpath(QStringLiteral("cat"));
        catalogFile = dir.filePath(QStringLiteral("cat/games.qvr"));
        // Every message box is answered at once with 1 and its text is kept in order in `asked`,
        // so no box blocks the test and each report can be compared.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return 1;
        });
        // The existing game numbered 7 makes automatic numbering visible: new games without a
        // number start at 8.
        Game &existing = list.AddNew();
        existing.InitFields();
        existing.setNumber(7);
        existing.setText(OriginalTitle, QStringLiteral("Existing"));
    }
    void TearDown() override { MessageWin::setAnswerHook(nullptr); }

    // Opening with WriteOnly truncates, so a second call with the same name replaces the file. The
    // path is returned even if opening failed, which is recorded as a test failure.
    QString writeSource(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("src/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The wizard shown over `list` with a format chosen in its list.
    ImportFrame *open(ImportWin2 &win, int format, const QString &catalog)
    {
        // Prepare must come before the format is chosen. Picking row `format` in the lvFormat tree
        // switches the page, and Page() returns the page for that format: 0 is delimited text, 1
        // the query page, 3 the .gcs reader.
        win.Prepare(catalog, list);
        win.show();
        QTreeWidget *formats = win.findChild<QTreeWidget *>(QStringLiteral("lvFormat"));
        formats->setCurrentItem(formats->topLevelItem(format));
        return win.Page();
    }

    template <typename T>
    static T *child(QWidget *page, const char *name)
    {
        // A missing control is recorded but not fatal, so the caller then goes on with a null
        // pointer.
        T *w = page->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // All reading options are set before the file box is filled and Reload is clicked, so the file
    // is read once with ';' as delimiter, '"' as quote and '|' as the in-field line break.
    // Auto-assign is off, so every column starts with no field.
    static void setCsvOptions(ImportFrame *page, const QString &file, bool headers)
    {
        child<QComboBox>(page, "edtDelim")->setCurrentText(QStringLiteral(";"));
        child<QComboBox>(page, "edtQuote")->setCurrentText(QStringLiteral("\""));
        child<QComboBox>(page, "edtLinebreaks")->setCurrentText(QStringLiteral("|"));
        child<QCheckBox>(page, "chkFirstLineHeaders")->setChecked(headers);
        child<QCheckBox>(page, "chkAutoAssign")->setChecked(false);
        child<QLineEdit>(page, "edtSourceFile")->setText(file);
        QTest::mouseClick(child<QPushButton>(page, "btnReload"), Qt::LeftButton);
    }

    // Clicks the column's header and picks `caption` from the menu that opens.
    static void assignByMenu(ImportFrame *page, int k, const QString &caption)
    {
        QHeaderView *header = child<QTableView>(page, "lstPreview")->horizontalHeader();
        // The centre of section k in viewport coordinates, so the click lands on that column even
        // when the columns are scrolled.
        const QPoint at(header->sectionViewportPosition(k) + header->sectionSize(k) / 2, header->height() / 2);
        QSignalSpy clicked(header, &QHeaderView::sectionClicked);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        // Exactly one section click proves the mouse event reached the header and not a
        // neighbouring widget.
        EXPECT_EQ(clicked.count(), 1);
        QMenu *menu = page->findChild<QMenu *>(QStringLiteral("PopupColumn"));
        ASSERT_TRUE(menu && menu->isVisible()) << "column " << k;
        QAction *chosen = nullptr;
        // The last action with the exact caption wins. The entry must also be enabled, since a
        // field already in use elsewhere is offered disabled.
        for (QAction *a : menu->actions())
            if (a->text() == caption)
                chosen = a;
        // An ASSERT in this void helper returns from the helper only. The calling test goes on,
        // with the failure recorded.
        ASSERT_TRUE(chosen && chosen->isEnabled()) << caption.toStdString();
        chosen->trigger();
        menu->close();
    }

    // The delimited-text page over `bytes`, read with a header row.
    ImportFrame *openCsv(ImportWin2 &win, const QByteArray &bytes, const QString &catalog)
    {
        ImportFrame *page = open(win, 0, catalog);
        setCsvOptions(page, writeSource(QStringLiteral("games.csv"), bytes), true);
        return page;
    }

    // One entry per column, in column order, with NoTag for a column that feeds no field.
    static std::vector<int> tags(const ImportFrame *page)
    {
        std::vector<int> r;
        for (int k = 0; k < page->preview().ColumnCount(); ++k)
            r.push_back(page->preview().column(k).tag);
        return r;
    }

    // The first game whose original title matches exactly, or null if none.
    const Game *game(const QString &title) const
    {
        for (const GamePtr &g : list)
            if (g->text(OriginalTitle) == title)
                return g.get();
        return nullptr;
    }

    QTemporaryDir dir;
    QString catalogFile;
    GameList list;
    QStringList asked;
};

// A header row and three data rows. With '"' as quote, the second field of row one reads `Alpha;
// the "first"`: the quoted ';' stays in the field and each doubled quote becomes one. '|' later
// turns into a line break, and Beta and Gamma have empty numbers.
const QByteArray kCsv = "Number;Title;Description;Cover\r\n"
                        "3;\"Alpha; the \"\"first\"\"\";line one|line two;cover.png\r\n"
                        ";Beta;;\r\n"
                        ";Gamma;skipped;\r\n";

TEST_F(ImportWizardTest, DelimitedTextEndToEnd)
{
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("src/cover.png")));
    const QString source = writeSource(QStringLiteral("games.csv"), kCsv);
    ImportWin2 win;
    ImportFrame *page = open(win, 0, catalogFile);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(win.button(1)->isEnabled());
    // Index 1 is the picture method that copies into the catalog folder. It is also the one that
    // needs a named catalog, as the refused-import test shows.
    child<QComboBox>(page, "cmbPictures")->setCurrentIndex(1); // copy into the catalog folder, link
    setCsvOptions(page, source, true);
    ASSERT_EQ(page->preview().RowCount(), 3);

    assignByMenu(page, 0, fieldName(Number));
    assignByMenu(page, 1, fieldName(OriginalTitle));
    assignByMenu(page, 2, fieldName(Description));
    // "Picture" has no field name, so the menu entry is matched by its literal caption and the
    // column gets PictureTag.
    assignByMenu(page, 3, QStringLiteral("Picture"));
    EXPECT_EQ(tags(page), (std::vector<int>{Number, OriginalTitle, Description, PictureTag}));
    EXPECT_EQ(page->preview().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), fieldName(OriginalTitle));

    // A field already given to a column is offered to no other.
    QMenu *menu = page->ColumnMenu(2);
    for (QAction *a : menu->actions()) {
        if (a->data().toInt() == OriginalTitle) {
            EXPECT_FALSE(a->isEnabled());
        }
    }

    auto *view = child<QTableView>(page, "lstPreview");
    // Row 2 is Gamma. Unchecking it leaves two of three rows to import.
    view->selectRow(2);
    page->RowMenu()->findChild<QAction *>(QStringLiteral("MnuUncheckSelected"))->trigger();
    EXPECT_EQ(page->preview().CheckedCount(), 2);

    QTest::mouseClick(win.button(1), Qt::LeftButton);
    // The report of what the import did.
    EXPECT_EQ(asked, QStringList{QStringLiteral("2 games were added to the catalog.\n1 unchecked rows were left out.")});
    EXPECT_EQ(win.result(), QDialog::Accepted);
    ASSERT_EQ(list.Count(), 3);
    const Game *alpha = game(QStringLiteral("Alpha; the \"first\""));
    const Game *beta = game(QStringLiteral("Beta"));
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(game(QStringLiteral("Gamma")), nullptr);
    EXPECT_EQ(alpha->number(), 3);
    // Beta had no number. The highest in the catalog is then 7 (Existing; Alpha has 3), so it gets
    // 8.
    EXPECT_EQ(beta->number(), 8); // next after the highest
    // The '|' in the source became a CR LF line break in the stored text.
    EXPECT_EQ(alpha->text(Description), QStringLiteral("line one\r\nline two"));
    ASSERT_FALSE(alpha->pictureName().isEmpty());
    // The picture is linked by a file name relative to the catalog, not kept inside the game, and
    // the copy must exist in the catalog folder.
    EXPECT_FALSE(alpha->hasPictureData());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("cat/") + alpha->pictureName()))) << alpha->pictureName().toStdString();

    // What the wizard leaves in the preferences.
    const ImportKeys &k = settings().Import;
    EXPECT_EQ(k.CSV.Delim, QStringLiteral(";"));
    EXPECT_EQ(k.CSV.Quote, QStringLiteral("\""));
    EXPECT_EQ(k.CSV.Linebreaks, QStringLiteral("|"));
    EXPECT_TRUE(k.CSV.FirstLineHeaders);
    EXPECT_FALSE(k.AutoAssign);
    EXPECT_EQ(k.PicImport, 1);
    EXPECT_TRUE(k.LastFiles.contains(QStringLiteral("CSV=") + source));
    EXPECT_GT(k.WindowWidth, 0);
}

TEST_F(ImportWizardTest, AutoAssignNeedsHeaderRow)
{
    ImportWin2 win;
    ImportFrame *page = open(win, 0, catalogFile);
    auto *headers = child<QCheckBox>(page, "chkFirstLineHeaders");
    auto *autoAssign = child<QCheckBox>(page, "chkAutoAssign");
    // Automatic assignment works from header names, so it is disabled whenever the first line is
    // not read as headers.
    headers->setChecked(false);
    EXPECT_FALSE(autoAssign->isEnabled());
    headers->setChecked(true);
    EXPECT_TRUE(autoAssign->isEnabled());
}

TEST_F(ImportWizardTest, SaveFieldsThenLoadFields)
{
    ImportWin2 win;
    ImportFrame *page = openCsv(win, kCsv, catalogFile);
    assignByMenu(page, 1, fieldName(OriginalTitle));
    assignByMenu(page, 3, QStringLiteral("Picture"));
    const std::vector<int> assigned = tags(page);
    QTest::mouseClick(child<QPushButton>(page, "btnSaveFields"), Qt::LeftButton);
    // Trailing columns without a field are not kept.
    EXPECT_EQ(settings().Import.CSV.Fields, (QStringList{QString(), QStringLiteral("OriginalTitle"), QString(), QStringLiteral("Picture")}));

    // Clears every column first, so the load that follows must restore the assignment entirely
    // from the saved list.
    for (int k = 0; k < page->preview().ColumnCount(); ++k)
        page->AssignColumnField(k, NoTag);
    EXPECT_FALSE(page->preview().AnyColumnAssigned());
    QTest::mouseClick(child<QPushButton>(page, "btnLoadFields"), Qt::LeftButton);
    EXPECT_EQ(tags(page), assigned);
    EXPECT_EQ(page->preview().column(1).caption, fieldName(OriginalTitle));
}

TEST_F(ImportWizardTest, DropFieldOnColumnHeader)
{
    ImportWin2 win;
    ImportFrame *page = openCsv(win, kCsv, catalogFile);
    QListWidget *fields = page->FieldList();
    // Builds the drag data the field list itself would produce for the entry carrying `tag`, or
    // null if no entry carries it.
    const auto dragOf = [fields](int tag) {
        for (int i = 0; i < fields->count(); ++i)
            if (fields->item(i)->data(Qt::UserRole).toInt() == tag)
                return fields->model()->mimeData({fields->model()->index(i, 0)});
        return static_cast<QMimeData *>(nullptr);
    };
    QHeaderView *header = child<QTableView>(page, "lstPreview")->horizontalHeader();
    const auto drop = [&](int k, QMimeData *mime) {
        const QPoint at(header->sectionViewportPosition(k) + 5, 5);
        // The toolkit delivers a drop only to the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &event);
        // Neither event takes ownership of the data, and the model returns new data on each call,
        // so it is deleted here after both events.
        delete mime;
        return enter.isAccepted() && event.isAccepted();
    };
    EXPECT_TRUE(drop(2, dragOf(Developer)));
    EXPECT_EQ(page->preview().column(2).tag, Developer);
    // A field may feed only one column, so dropping Developer again on another column is refused
    // and column 1 keeps NoTag.
    EXPECT_FALSE(drop(1, dragOf(Developer))); // already on column 2
    EXPECT_EQ(page->preview().column(1).tag, NoTag);
    // Data carrying only text, not the field list's own format, is refused even though the text
    // names a field.
    auto *foreign = new QMimeData;
    foreign->setText(QStringLiteral("Developer"));
    EXPECT_FALSE(drop(1, foreign));
}

TEST_F(ImportWizardTest, DuplicateNumberChoice)
{
    // A single row, read without a header, whose number 7 clashes with the existing game.
    const QString source = writeSource(QStringLiteral("dup.csv"), "7;Again\r\n");
    const struct
    {
        bool allowDup;
        qint32 number;
    } cases[] = {{true, 7}, {false, 8}};
    for (const auto &c : cases) {
        // The catalog is rebuilt for each case, so the first case's import does not raise the
        // number the second case gets.
        list.Clear();
        Game &existing = list.AddNew();
        existing.InitFields();
        existing.setNumber(7);
        ImportWin2 win;
        ImportFrame *page = open(win, 0, catalogFile);
        setCsvOptions(page, source, false);
        child<QCheckBox>(page, "chkAllowDup")->setChecked(c.allowDup);
        assignByMenu(page, 0, fieldName(Number));
        assignByMenu(page, 1, fieldName(OriginalTitle));
        QTest::mouseClick(win.button(1), Qt::LeftButton);
        const Game *again = game(QStringLiteral("Again"));
        ASSERT_NE(again, nullptr) << c.allowDup;
        EXPECT_EQ(again->number(), c.number) << c.allowDup;
        EXPECT_EQ(settings().Import.AllowDup, c.allowDup);
        // A changed number is reported, with the reason.
        EXPECT_EQ(asked.join(u'\n').contains(QStringLiteral("received a new one (duplicate numbers are not allowed)")), !c.allowDup);
        asked.clear();
    }
}

TEST_F(ImportWizardTest, RefusedImportsLeaveCatalogAndWindow)
{
    const QString source = writeSource(QStringLiteral("games.csv"), kCsv);
    const struct
    {
        const char *name;
        bool named;
        int pictures;
        bool assign;
        bool uncheckAll;
        const char *message;
    } cases[] = {
        {"no field", true, 0, false, false, "You did not assign a field to any column. Click on column headers for this."},
        {"no row", true, 0, true, true, "No game to import"},
        {"unnamed catalog", false, 1, true, false,
         "For this picture importation methode, the catalog must have a name; please save it somewhere and try again"},
    };
    for (const auto &c : cases) {
        asked.clear();
        ImportWin2 win;
        ImportFrame *page = open(win, 0, c.named ? catalogFile : QString());
        child<QComboBox>(page, "cmbPictures")->setCurrentIndex(c.pictures);
        setCsvOptions(page, source, true);
        if (c.assign)
            assignByMenu(page, 1, fieldName(OriginalTitle));
        if (c.uncheckAll)
            page->RowMenu()->findChild<QAction *>(QStringLiteral("MnuCheckNone"))->trigger();
        QTest::mouseClick(win.button(1), Qt::LeftButton);
        // Exactly one message, then the wizard stays open and the catalog still holds only the
        // existing game.
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.message)}) << c.name;
        EXPECT_TRUE(win.isVisible()) << c.name;
        EXPECT_EQ(list.Count(), 1) << c.name;
    }
}

TEST_F(ImportWizardTest, AccessTableWithCondition)
{
    const QString file = sharedFixture(QStringLiteral("mdb/nwind.mdb"));
    if (file.isEmpty())
        GTEST_SKIP() << "shared fixtures absent";
    // Set before the wizard opens, so the query page starts with no column assigned and only the
    // Publisher column is imported.
    settings().Import.AutoAssign = false;
    ImportWin2 win;
    ImportFrame *page = open(win, 1, catalogFile);
    ASSERT_EQ(page->objectName(), QStringLiteral("ImportFrameQuery"));
    child<QLineEdit>(page, "edtSourceFile")->setText(file);
    child<QComboBox>(page, "edtQueryFrom")->setCurrentText(QStringLiteral("Shippers"));
    child<QLineEdit>(page, "edtQueryWhere")->setText(QStringLiteral("ShipperID > 1"));
    // Runs the table choice and the condition against the database file. No message may be raised;
    // a message would mean the file could not be read.
    QTest::mouseClick(child<QPushButton>(page, "btnExecute"), Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    EXPECT_GE(child<QComboBox>(page, "edtQueryFrom")->count(), 9); // the database's tables
    ASSERT_EQ(page->preview().RowCount(), 2);
    assignByMenu(page, 1, fieldName(Publisher));
    QTest::mouseClick(win.button(1), Qt::LeftButton);
    // The two filtered rows are added to the existing game.
    ASSERT_EQ(list.Count(), 3);
    QStringList publishers;
    for (const GamePtr &g : list)
        publishers << g->text(Publisher);
    EXPECT_TRUE(publishers.contains(QStringLiteral("United Package")));
    EXPECT_TRUE(publishers.contains(QStringLiteral("Federal Shipping")));
    EXPECT_EQ(settings().Import.Query.From, QStringLiteral("Shippers"));
    EXPECT_EQ(settings().Import.Query.Where, QStringLiteral("ShipperID > 1"));
}

TEST_F(ImportWizardTest, GCstarFileWithEngineAssignment)
{
    const QString file = sharedFixture(QStringLiteral("gcstar/test-videogame.gcs"));
    if (file.isEmpty())
        GTEST_SKIP() << "shared fixtures absent";
    ImportWin2 win;
    ImportFrame *page = open(win, 3, catalogFile);
    QString filter;
    // Replaces the file dialog. The hook records the filter the page asks for and returns the
    // fixture as if the user picked it.
    page->ChooseFile = [&filter, file](const QString &f, const QString &, const QString &) {
        filter = f;
        return file;
    };
    QTest::mouseClick(child<QPushButton>(page, "btnBrowse"), Qt::LeftButton); // reads the chosen file
    EXPECT_TRUE(filter.endsWith(QStringLiteral("(*.gcs)"))) << filter.toStdString();
    EXPECT_EQ(child<QLineEdit>(page, "edtSourceFile")->text(), file);
    // Browsing also remembers the chosen file's folder as the import folder.
    EXPECT_EQ(QDir(settings().Folders[FolderImport].Path), QFileInfo(file).dir());
    ASSERT_EQ(page->preview().RowCount(), 2);
    // Columns are given fields by the reader itself, so OK can be pressed with no manual
    // assignment.
    EXPECT_TRUE(page->preview().AnyColumnAssigned());
    QTest::mouseClick(win.button(1), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{QStringLiteral("2 games were added to the catalog.")});
    ASSERT_EQ(list.Count(), 3);
    const Game *halo = nullptr;
    for (const GamePtr &g : list)
        if (g->text(OriginalTitle) == QStringLiteral("Halo 2"))
            halo = g.get();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->text(Platform), QStringLiteral("Xbox"));
    // The source is remembered for the format and offered next time.
    ImportWin2 again;
    EXPECT_EQ(child<QLineEdit>(open(again, 3, catalogFile), "edtSourceFile")->text(), file);
}

TEST_F(ImportWizardTest, CancelChangesNothing)
{
    ImportWin2 win;
    ImportFrame *page = openCsv(win, kCsv, catalogFile);
    assignByMenu(page, 1, fieldName(OriginalTitle));
    // Button 2 cancels. The assignment made before it must not reach the catalog.
    QTest::mouseClick(win.button(2), Qt::LeftButton);
    EXPECT_EQ(win.result(), QDialog::Rejected);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ImportWizardTest, PreviewFollowsTheReadingOptions)
{
    ImportWin2 win;
    // With ';' the header is a | b,c and the one data row is d | e,f, so there are two columns.
    ImportFrame *page = openCsv(win, "a;b,c\r\nd;e,f\r\n", catalogFile);
    ASSERT_EQ(page->preview().RowCount(), 1); // the first line is the header
    EXPECT_EQ(page->preview().ColumnCount(), 2);

    // No "Reload file" needed.
    child<QComboBox>(page, "edtDelim")->setCurrentText(QStringLiteral(","));
    EXPECT_EQ(page->preview().ColumnCount(), 2);
    EXPECT_EQ(page->preview().cell(0, 0), QStringLiteral("d;e"));
    child<QCheckBox>(page, "chkFirstLineHeaders")->setChecked(false);
    EXPECT_EQ(page->preview().RowCount(), 2);
    // Overwrites the file the page is reading. Changing the quote then rereads it, and 'x,y' is
    // one field.
    writeSource(QStringLiteral("games.csv"), "'x,y',z\r\n");
    child<QComboBox>(page, "edtQuote")->setCurrentText(QStringLiteral("'"));
    EXPECT_EQ(page->preview().cell(0, 0), QStringLiteral("x,y"));

    // Enter in the file box reads the file and leaves the wizard open with the catalog as it was.
    const QString other = writeSource(QStringLiteral("other.csv"), "1,2,3\r\n4,5,6\r\n");
    auto *file = child<QLineEdit>(page, "edtSourceFile");
    file->setText(other);
    QApplication::setActiveWindow(&win);
    file->setFocus();
    // Return in the file box reads the new file instead of triggering the dialog's default button.
    // The result stays 0, neither accepted nor rejected.
    QTest::keyClick(file, Qt::Key_Return);
    EXPECT_TRUE(win.isVisible());
    EXPECT_EQ(win.result(), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(page->preview().ColumnCount(), 3);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();

    // A column that feeds no field looks different from one that does.
    page->AssignColumnField(1, OriginalTitle);
    const QAbstractItemModel *shown = child<QTableView>(page, "lstPreview")->model();
    // Column 0 feeds no field and has an italic header; column 1 now feeds OriginalTitle and does
    // not. The two columns' cells are also coloured differently.
    EXPECT_TRUE(shown->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(shown->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
    EXPECT_NE(shown->data(shown->index(0, 0), Qt::ForegroundRole), shown->data(shown->index(0, 1), Qt::ForegroundRole));
}

// Reopened, the wizard reads the last file again, and a file of the same layout gets the columns
// of the last import.
TEST_F(ImportWizardTest, ReopenedWizardRemembersFileAndColumns)
{
    {
        // The first import is accepted so that the file and its column fields are stored in the
        // preferences, which the later wizards read.
        ImportWin2 win;
        ImportFrame *page = openCsv(win, kCsv, catalogFile);
        page->AssignColumnField(1, OriginalTitle);
        page->AssignColumnField(2, Comments);
        QTest::mouseClick(win.button(1), Qt::LeftButton);
        ASSERT_EQ(win.result(), QDialog::Accepted);
    }
    const std::vector<int> expected{NoTag, OriginalTitle, Comments, NoTag};
    {
        ImportWin2 win;
        ImportFrame *page = open(win, 0, catalogFile);
        // The wizard rereads kCsv on opening: three data rows under the header.
        EXPECT_EQ(page->preview().RowCount(), 3);
        EXPECT_EQ(tags(page), expected);
        // Closed without importing, so the preferences written by the first import stay as they
        // were.
        win.reject();
    }
    // Another file with the same header row, then one with other columns.
    ImportWin2 win;
    ImportFrame *page = openCsv(win, "Number;Title;Description;Cover\r\n1;X;;\r\n", catalogFile);
    // Same four header names as before, so the stored columns apply again.
    EXPECT_EQ(tags(page), expected);
    setCsvOptions(page, writeSource(QStringLiteral("other.csv"), "Title;Year\r\nX;1999\r\n"), true);
    // A different header row gets none of the stored fields.
    EXPECT_EQ(tags(page), (std::vector<int>{NoTag, NoTag}));
}

TEST_F(ImportWizardTest, WrongKindsOfFileAreRefused)
{
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("src/cover.png")));
    const QString png = dir.filePath(QStringLiteral("src/cover.png"));
    const QString text = writeSource(QStringLiteral("notes.txt"), "just; some text\r\n");
    const struct
    {
        int format;
        QString file;
        QString message;
    } cases[] = {
        {0, png, u'"' + png + QStringLiteral("\" is not a text file; choose a file of delimited text.")},
        {1, text, u'"' + text + QStringLiteral("\" is not an Access database.")},
    };
    for (const auto &c : cases) {
        asked.clear();
        ImportWin2 win;
        ImportFrame *page = open(win, c.format, catalogFile);
        page->SetSourceFile(c.file);
        page->Reload();
        EXPECT_EQ(asked, QStringList{c.message});
        EXPECT_EQ(page->preview().RowCount(), 0) << c.format;
    }
}

TEST(DropDown, OpensAsWideAsItsLongestEntry)
{
    // Installed on the application, so it must affect the box's popup without anything set on the
    // box itself.
    InstallDropDownWidening(QCoreApplication::instance());
    QComboBox box;
    const QString longest = QStringLiteral("Copy to catalog folder and make relative link only if it was not stored");
    box.addItems({QStringLiteral("Short"), longest});
    // 80 pixels is narrower than the long entry, so only the widening can make the popup wide
    // enough to show it.
    box.resize(80, box.sizeHint().height());
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_GT(box.view()->minimumWidth(), box.view()->fontMetrics().horizontalAdvance(longest));
    box.hidePopup();
}

TEST_F(ImportWizardTest, MainWindowCommands)
{
    const QString source = writeSource(QStringLiteral("games.csv"), kCsv);
    MainWindow w;
    w.show();
    w.Start({});
    // The wizard runs modally: drive it from inside its loop.
    const auto whileOpen = [](auto drive) {
        QTimer::singleShot(0, [drive] {
            auto *win = qobject_cast<ImportWin2 *>(QApplication::activeModalWidget());
            ASSERT_NE(win, nullptr);
            drive(*win);
        });
    };
    // Sets up the delimited-text page with kCsv and one assigned column, identically for the
    // cancel and the accept runs.
    const auto prepare = [source](ImportWin2 &win) {
        QTreeWidget *formats = win.findChild<QTreeWidget *>(QStringLiteral("lvFormat"));
        formats->setCurrentItem(formats->topLevelItem(0));
        setCsvOptions(win.Page(), source, true);
        win.Page()->AssignColumnField(1, OriginalTitle);
    };

    whileOpen([&](ImportWin2 &win) {
        prepare(win);
        QTest::mouseClick(win.button(2), Qt::LeftButton);
    });
    w.action(QStringLiteral("ActionFileImport"))->trigger();
    // This is the main window's own catalog, not the fixture's list, so it starts empty. A
    // cancelled import must also leave it unmodified.
    EXPECT_EQ(w.catalog()->Count(), 0);
    EXPECT_FALSE(w.fileManager()->modified());

    whileOpen([&](ImportWin2 &win) {
        prepare(win);
        QTest::mouseClick(win.button(1), Qt::LeftButton);
    });
    w.action(QStringLiteral("ActionFileImport"))->trigger();
    // All three rows of kCsv were checked and imported into the empty catalog, and the list view
    // shows them.
    EXPECT_EQ(w.catalog()->Count(), 3);
    EXPECT_TRUE(w.fileManager()->modified());
    EXPECT_EQ(w.listModel()->rowCount(), 3);

    // Export opens over the same catalog and changes nothing when closed at once.
    QTimer::singleShot(0, [] {
        auto *win = qobject_cast<ExportWin *>(QApplication::activeModalWidget());
        ASSERT_NE(win, nullptr);
        win->reject();
    });
    EXPECT_EQ(w.action(QStringLiteral("ActionFileExport"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    w.action(QStringLiteral("ActionFileExport"))->trigger();
    EXPECT_EQ(w.catalog()->Count(), 3);
    w.fileManager()->SetModified(false);
}

} // namespace

TEST_F(ImportWizardTest, SteamLibraryImportedAgainRepeatsNoGame)
{
    copySteamFixture(dir.filePath(QStringLiteral("steam")));
    // `duplicates` is the index chosen in cmbDuplicates. Each run reads the copied library folder
    // with the typed key and expects three games in the preview.
    const auto importSteam = [&](int duplicates) {
        asked.clear();
        ImportWin2 win;
        ImportFrame *page = open(win, int(ImportFormat::Steam), catalogFile);
        child<QLineEdit>(page, "edtSourceFile")->setText(dir.filePath(QStringLiteral("steam/client")));
        child<QComboBox>(page, "cmbDuplicates")->setCurrentIndex(duplicates);
        child<QLineEdit>(page, "edtSteamKey")->setText(QStringLiteral("0123456789ABCDEF"));
        QTest::mouseClick(child<QPushButton>(page, "btnReload"), Qt::LeftButton);
        EXPECT_EQ(page->preview().RowCount(), 3);
        QTest::mouseClick(win.button(1), Qt::LeftButton);
    };
    importSteam(1);
    // One manifest in the fixture cannot be read. It is reported by name before the import report.
    ASSERT_EQ(asked.size(), 2); // the damaged manifest, then the report
    EXPECT_TRUE(asked[0].contains(QStringLiteral("appmanifest_400.acf"))) << asked[0].toStdString();
    EXPECT_EQ(asked[1], QStringLiteral("3 games were added to the catalog."));
    ASSERT_NE(game(QStringLiteral("Portal 2")), nullptr);
    EXPECT_EQ(game(QStringLiteral("Portal 2"))->text(URL), QStringLiteral("https://store.steampowered.com/app/620/"));
    EXPECT_EQ(game(QStringLiteral("Portal 2"))->text(MediaType), QStringLiteral("Digital download"));

    importSteam(1);
    // Index 1 skips games the catalog already holds, so nothing new is added.
    EXPECT_EQ(asked.last(), QStringLiteral("0 games were added to the catalog.\n3 games the catalog holds already were skipped."));
    importSteam(2);
    // Index 2 updates them in place. The catalog still holds the existing game plus the three from
    // the first run.
    EXPECT_EQ(asked.last(), QStringLiteral("0 games were added to the catalog.\n3 games the catalog holds already were updated."));
    EXPECT_EQ(list.Count(), 4);
    // The key went to the keyring, never into the preferences.
    EXPECT_EQ(settings().secrets().read(SteamApiKeySecret()).value_or(QString()), QStringLiteral("0123456789ABCDEF"));
    ASSERT_TRUE(settings().Save());
    QFile prefs(settings().FilePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains("0123456789ABCDEF"));
}
