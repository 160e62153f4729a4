/*
 * Builds the preferences dialog: a category list on the left and a stack of scrollable pages, each
 * built by its own build function into the members that the rest of the class reads.
 * fillFromSettings copies the stored options into the widgets once, at construction.
 * SaveToSettings writes them back only when Save is clicked, so Cancel leaves the settings as they
 * were. Pick lists and folder kinds share one set of editing widgets each, so working copies in
 * m_lists and m_folders take the shown entry's edits whenever the selection moves, and once more
 * before saving. The toolbar page mirrors a toolbar handed to Show, and its check states are
 * applied to the toolbar's actions only after Save.
 */
#include "gui/options/optionswin.h"

#include "browse/pictureimport.h"
#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/storedkeys.h"
#include "gui/dialogs/messagewin.h"
#include "gui/options/defaultvalueswin.h"
#include "gui/pictures/pictureoptionsframe.h"
#include "settings/datafolder.h"
#include "settings/fileassociation.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Indexes into the message list, so their order must match defaultMessages entry for entry.
enum Msg {
    MsgSeparator,
    MsgSelectFile,
    MsgSelectFolder,
    MsgCatalogFilter,
    MsgHistoryFilter,
    MsgDefaultColour,
    MsgAssocDone,
    MsgAssocFailed,
    MsgWithRecent,
};

// Texts the window can translate along with its widgets. "%s" marks where a caption or a detail is
// substituted at run time.
QStringList defaultMessages()
{
    return {
        QStringLiteral("  ---  "),
        QStringLiteral("Select a file"),
        QStringLiteral("Select a folder"),
        QStringLiteral("Velmaris Game Catalog files (*.qvr *.xml)"),
        QStringLiteral("Text files (*.csv *.txt)"),
        QStringLiteral("Default"),
        QStringLiteral("Catalog files (.qvr) now open with Velmaris Game Catalog."),
        QStringLiteral("The file association could not be repaired: %s"),
        QStringLiteral("%s with the recent files"),
    };
}

// One caption per page, in the order the constructor builds the pages. Callers pass 0 to PageCount
// - 1.
QString categoryCaption(int page)
{
    static const char *const captions[] = {"General display", "Customize toolbar", "Files",       "Game list",
                                           "Title formatting", "Grouping",          "Game information", "Drop-down lists",
                                           "Picture importation", "Search on internet", "Scripting", "Export", "Folders"};
    return QString::fromLatin1(captions[page]);
}

// Turns a list of UTF-8 literals into a QStringList for addItems.
QStringList sl(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *i : items)
        list.append(QString::fromUtf8(i));
    return list;
}

// Every page gets a QVBoxLayout. box() relies on that layout type when it casts, and the
// constructor adds a final stretch to it.
QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(4, 0, 0, 0);
    return w;
}

// Only valid for widgets made by page(), whose layout is known to be a QVBoxLayout.
QVBoxLayout *box(QWidget *w)
{
    return static_cast<QVBoxLayout *>(w->layout());
}

// The buddy lets the label's mnemonic move focus to its field.
QLabel *label(const char *name, const QString &caption, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(caption);
    l->setObjectName(QLatin1String(name));
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Sets the object name and returns the widget, so widgets can be created and named in one
// expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Keeps only a non-negative whole number, normalized: " 042 " gives "42", while "-3", "abc" and ""
// give an empty string, which SaveToSettings stores as -1.
QString stripSize(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 ? QString::number(v) : QString();
}

// Colours are packed as 0xBBGGRR, with red in the low byte. The value 0x20000000 and any negative
// value show the Default text with no swatch instead of a colour.
void setColourSwatch(QToolButton *button, int stored, const QString &defaultText)
{
    if (stored == 0x20000000 || stored < 0) {
        button->setIcon(QIcon());
        button->setText(defaultText);
        return;
    }
    QPixmap swatch(32, 14);
    // Example: 0x0000FF fills the swatch pure red and 0xFF0000 fills it pure blue.
    swatch.fill(QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
    button->setText(QString());
}

} // namespace

OptionsWin::OptionsWin(QWidget *parent)
    : BaseDlg(parent)
    , m_messages(new MessageList(this, defaultMessages()))
    , m_categories(new QTreeWidget(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("OptionsWin"));
    setWindowTitle(QStringLiteral("Preferences"));
    setHelpContext(1100);
    m_categories->setObjectName(QStringLiteral("LvCat"));
    m_categories->setHeaderHidden(true);
    m_categories->setRootIsDecorated(false);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    // This order fixes each page's index in the stack. It must match categoryCaption and the page
    // numbers that SelectPage and Show take.
    QWidget *const built[PageCount] = {buildDisplay(), buildToolbar(), buildFiles(), buildGameList(), buildTitle(),
                                       buildGrouping(), buildGameInfo(), buildLists(), buildPictures(), buildSearch(),
                                       buildScripting(), buildExport(), buildFolders()};
    for (int i = 0; i < PageCount; ++i) {
        // The stretch is added after each builder, so every page's content stays packed at the
        // top.
        box(built[i])->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(built[i]->objectName() + QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Pages never scroll sideways; fitToTexts widens the stack instead.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(built[i]);
        m_pages->addWidget(scroll);
        auto *item = new QTreeWidgetItem(m_categories, {categoryCaption(i)});
        // The item keeps its page index, which the selection handler below uses to switch the
        // stack.
        item->setData(0, Qt::UserRole, i);
    }
    // A null item, as when the current item is removed, leaves the current page shown.
    connect(m_categories, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            m_pages->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });

    auto *layout = new QHBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_categories);
    layout->addWidget(m_pages, 1);

    // Save gets no result code (-1), so it does not close by itself. Its handler saves first and
    // then accepts, so an accepted window always means saved settings.
    QPushButton *save = setupButton(1, QStringLiteral("&Save"), -1, true);
    setupButton(2, QStringLiteral("Cancel"), QDialog::Rejected);
    QPushButton *help = setupButton(3, QStringLiteral("&Help"));
    connect(save, &QPushButton::clicked, this, [this] {
        SaveToSettings();
        accept();
    });
    // Help opens the topic of the window's own help context.
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(helpContext()); });

    // Only combos whose items are fixed captions added in this file are marked to have their items
    // translated. The icon-set and pick-list combos show file and field names.
    for (QComboBox *c : {m_colorType, m_titleColumn, m_expFileStyle, m_folderKind})
        c->setProperty("translateItems", true);
    m_categories->setProperty("translateItems", true);
    // Filling needs every page's widgets, so it runs only after all pages are built.
    fillFromSettings();
    // Starts on the first page; Show later selects the page its caller asks for.
    SelectPage(PageDisplay);
    resize(720, 500);
}

QCheckBox *OptionsWin::check(const char *name, const QString &caption)
{
    // Creates a named check box with the given caption; the caller places it in a layout.
    return named(new QCheckBox(caption), name);
}

// The button edits an int colour owned by this window through value (m_loanedColour or
// m_pictureBackground), so the pointer must outlive the button. Nothing reaches the settings until
// Save.
QWidget *OptionsWin::colourButton(const char *name, int *value)
{
    auto *b = named(new QToolButton, name);
    b->setProperty("noTranslate", true); // shows the colour, or the "Default" message
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(80);
    setColourSwatch(b, *value, m_messages->at(MsgDefaultColour));
    connect(b, &QToolButton::clicked, this, [this, b, value] {
        // The Default value opens the picker on white. Any other value is unpacked from its
        // 0xBBGGRR bytes.
        const QColor start = *value == 0x20000000 ? QColor(Qt::white) : QColor(*value & 0xFF, (*value >> 8) & 0xFF, (*value >> 16) & 0xFF);
        const QColor chosen = QColorDialog::getColor(start, this);
        // Cancelling the colour dialog leaves the stored value and the swatch unchanged.
        if (!chosen.isValid())
            return;
        *value = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
        // The swatch is redrawn from the newly packed value.
        setColourSwatch(b, *value, m_messages->at(MsgDefaultColour));
    });
    return b;
}

// --- pages -----------------------------------------------------------------------------------

QWidget *OptionsWin::buildDisplay()
{
    QWidget *w = page("PageDisplay");
    auto *look = named(new QGroupBox(QStringLiteral("Appearance")), "GrpAppearance");
    auto *form = new QFormLayout(look);
    m_iconSet = named(new QComboBox, "cbxIconSet");
    m_colorType = named(new QComboBox, "cbxColorType");
    // The index of the chosen item is stored as ColorType, so the order of these items is part of
    // the stored format.
    m_colorType->addItems(sl({"Automatic", "Greyed when inactive", "Blended light when inactive", "Blended dark when inactive", "Always colored"}));
    form->addRow(label("LIconSet", QStringLiteral("Icon set:"), m_iconSet), m_iconSet);
    form->addRow(label("LColorType", QStringLiteral("Color type:"), m_colorType), m_colorType);
    m_menuImages = check("CBMenuImages", QStringLiteral("Images in menus"));
    m_officeXP = check("CBOfficeXP", QStringLiteral("Office XP style"));
    m_logo = check("CBLogo", QStringLiteral("Display Velmaris Game Catalog logo"));
    m_softBorders = check("CBSoftBorders", QStringLiteral("Soft borders around the list and the game panel"));
    for (QCheckBox *c : {m_menuImages, m_officeXP, m_logo, m_softBorders})
        form->addRow(c);
    box(w)->addWidget(look);

    auto *custom = named(new QGroupBox(QStringLiteral("Custom fields")), "GrpCustomize");
    auto *grid = new QGridLayout(custom);
    static const char *const editNames[] = {"EOptionsCustomize1", "EOptionsCustomize2", "EOptionsCustomize3"};
    static const char *const checkNames[] = {"CBOptionsCustomize1", "CBOptionsCustomize2", "CBOptionsCustomize3"};
    static const char *const labelNames[] = {"LOptionsCustomize1", "LOptionsCustomize2", "LOptionsCustomize3"};
    // Three fixed rows, one per custom field. m_customNames and m_customVisible use the same 0–2
    // index in fill and save.
    for (int i = 0; i < 3; ++i) {
        m_customNames[size_t(i)] = named(new QLineEdit, editNames[i]);
        m_customVisible[size_t(i)] = check(checkNames[i], QStringLiteral("Visible"));
        grid->addWidget(label(labelNames[i], QStringLiteral("Rename \"Custom Field %1\" to:").arg(i + 1), m_customNames[size_t(i)]), i, 0);
        grid->addWidget(m_customNames[size_t(i)], i, 1);
        grid->addWidget(m_customVisible[size_t(i)], i, 2);
    }
    m_hideCheats = check("CBOptionsCustomize4", QStringLiteral("Hide \"Cheats\" field"));
    grid->addWidget(m_hideCheats, 3, 0, 1, 3);
    // The name column takes the spare width.
    grid->setColumnStretch(1, 1);
    box(w)->addWidget(custom);
    return w;
}

QWidget *OptionsWin::buildToolbar()
{
    QWidget *w = page("PageToolbar");
    box(w)->addWidget(label("LCustomizeToolbar", QStringLiteral("Buttons shown on the main toolbar:")));
    // Empty until fillToolbar runs from Show. It then holds one checkable row per toolbar action,
    // in the toolbar's order.
    m_toolbarItems = named(new QTreeWidget, "LvCustomizeToolbar");
    m_toolbarItems->setHeaderHidden(true);
    m_toolbarItems->setRootIsDecorated(false);
    m_toolbarItems->setMinimumHeight(300);
    box(w)->addWidget(m_toolbarItems, 1);
    return w;
}

QWidget *OptionsWin::buildFiles()
{
    QWidget *w = page("PageFiles");
    auto *general = named(new QGroupBox(QStringLiteral("Saving")), "GrpSaving");
    auto *form = new QFormLayout(general);
    m_backup = check("CBBackup", QStringLiteral("Keep a backup copy (.bak) when saving"));
    form->addRow(m_backup);
    m_recentFiles = named(new QSpinBox, "ERecentFiles");
    // 0 to 99 recent files.
    m_recentFiles->setRange(0, 99);
    form->addRow(label("LRecentFiles", QStringLiteral("Number of recent files:"), m_recentFiles), m_recentFiles);
    box(w)->addWidget(general);

    // Shared by the start and loans rows. It builds the edit plus a browse button, handed back
    // through browse so updateEnabled can toggle it. save chooses a save dialog over an open
    // dialog, and filter is the message index of the file-type filter.
    const auto fileRow = [this](QLineEdit *edit, QToolButton **browse, const char *name, bool save, int filter) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        *browse = named(new QToolButton, name);
        (*browse)->setText(QStringLiteral("..."));
        row->addWidget(*browse);
        connect(*browse, &QToolButton::clicked, this, [this, edit, save, filter] {
            const QString title = m_messages->at(MsgSelectFile);
            const QString chosen = save ? QFileDialog::getSaveFileName(this, title, edit->text(), m_messages->at(filter))
                                        : QFileDialog::getOpenFileName(this, title, edit->text(), m_messages->at(filter));
            // A cancelled dialog returns an empty name and leaves the field as it was. A chosen
            // path is shown with the platform's separators.
            if (!chosen.isEmpty())
                edit->setText(QDir::toNativeSeparators(chosen));
        });
        return row;
    };

    auto *start = named(new QGroupBox(QStringLiteral("Start")), "GrpAutoLoad");
    auto *startBox = new QVBoxLayout(start);
    m_autoLoad = check("CBAutoLoad", QStringLiteral("Load a catalog at start:"));
    m_autoLoadFile = named(new QLineEdit, "EAutoLoad");
    m_autoLoadLast = check("CBAutoLoadLast", QStringLiteral("Re-open last used file"));
    startBox->addWidget(m_autoLoad);
    startBox->addLayout(fileRow(m_autoLoadFile, &m_autoLoadBrowse, "BtnAutoLoad", false, MsgCatalogFilter));
    startBox->addWidget(m_autoLoadLast);
    box(w)->addWidget(start);

    auto *history = named(new QGroupBox(QStringLiteral("Loans")), "GrpHistory");
    auto *historyBox = new QVBoxLayout(history);
    m_history = check("CBHistory", QStringLiteral("Keep a loans history in this file:"));
    m_historyFile = named(new QLineEdit, "EHistoryFile");
    historyBox->addWidget(m_history);
    historyBox->addLayout(fileRow(m_historyFile, &m_historyBrowse, "BtnHistoryFile", true, MsgHistoryFilter));
    box(w)->addWidget(history);

    auto *repair = named(new QPushButton(QStringLiteral("Repair files associations")), "BtnRepairAssoc");
    // An installed copy brings its own desktop entry; a user's copy written here would hide it.
    repair->setVisible(!IsInstalledCopy());
    auto *row = new QHBoxLayout;
    row->addWidget(repair);
    row->addStretch(1);
    box(w)->addLayout(row);
    connect(repair, &QPushButton::clicked, this, [this] {
        // The result is shown in a message box. On success the details follow the message; on
        // failure they replace its "%s".
        const AssociationResult r = RepairFileAssociation(ProgramPath());
        if (r.ok)
            MessageBox(m_messages->at(MsgAssocDone) + QStringLiteral("\n\n") + r.details, MsgInformation, {BtnOk});
        else
            MessageBox(m_messages->at(MsgAssocFailed).replace(QLatin1String("%s"), r.details), MsgError, {BtnOk});
    });
    // These boxes decide which file fields are usable, so each toggle re-runs updateEnabled.
    for (QCheckBox *c : {m_autoLoad, m_autoLoadLast, m_history})
        connect(c, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildGameList()
{
    QWidget *w = page("PageGameList");
    auto *confirm = named(new QGroupBox(QStringLiteral("Confirmations")), "GrpConfirm");
    auto *c = new QVBoxLayout(confirm);
    m_confirmDelete = check("CBDelete", QStringLiteral("Ask confirmation before deleting a game"));
    m_confirmUndo = check("CBUndo", QStringLiteral("Ask confirmation before undoing changes"));
    c->addWidget(m_confirmDelete);
    c->addWidget(m_confirmUndo);
    box(w)->addWidget(confirm);

    auto *history = new QFormLayout;
    m_undoLimit = named(new QSpinBox, "EUndoLimit");
    // 1 to 100000 changes. A stored limit of 0 or less is shown as the maximum (see
    // fillFromSettings).
    m_undoLimit->setRange(1, 100000);
    history->addRow(label("LUndoLimit", QStringLiteral("Changes kept for undo:"), m_undoLimit), m_undoLimit);
    box(w)->addLayout(history);

    auto *look = named(new QGroupBox(QStringLiteral("Display")), "GrpListDisplay");
    auto *form = new QFormLayout(look);
    m_checkboxes = check("CBCheckboxes", QStringLiteral("Check boxes in front of games"));
    m_hotTrack = check("CBHotTrack", QStringLiteral("Highlight the game under the mouse"));
    m_enhScrollbars = check("CBEnhScrollbars", QStringLiteral("Enhanced scroll bars"));
    m_gameNumColumn = check("CBGameNumColumn", QStringLiteral("Show the game number column"));
    m_loanedGames = check("CBLoanedGames", QStringLiteral("Show loaned games in this color:"));
    for (QCheckBox *b : {m_checkboxes, m_hotTrack, m_enhScrollbars, m_gameNumColumn})
        form->addRow(b);
    // The colour button edits m_loanedColour directly; it reaches the settings only on Save.
    form->addRow(m_loanedGames, colourButton("cbxLoanedGamesColor", &m_loanedColour));
    box(w)->addWidget(look);

    auto *keys = named(new QGroupBox(QStringLiteral("Keyboard shortcuts")), "GrpShortcuts");
    auto *k = new QFormLayout(keys);
    // Read and written through shortcutFromStored and shortcutToStored, which convert to and from
    // the stored form.
    m_shortcutPrev = named(new QKeySequenceEdit, "ShortcutPrev");
    m_shortcutNext = named(new QKeySequenceEdit, "ShortcutNext");
    k->addRow(label("LShortcutPrev", QStringLiteral("Previous game:"), m_shortcutPrev), m_shortcutPrev);
    k->addRow(label("LShortcutNext", QStringLiteral("Next game:"), m_shortcutNext), m_shortcutNext);
    box(w)->addWidget(keys);
    return w;
}

QWidget *OptionsWin::buildTitle()
{
    QWidget *w = page("PageTitle");
    auto *form = new QFormLayout;
    m_titleColumn = named(new QComboBox, "cbxTitle");
    // The choice is stored by index as TitleColumn, so the order of these items is part of the
    // stored format.
    m_titleColumn->addItems(sl({"Original title", "Translated title", "Original title (Translated title)", "Translated title (Original title)",
                                "Media Label"}));
    form->addRow(label("LTitle", QStringLiteral("Title to display:"), m_titleColumn), m_titleColumn);
    box(w)->addLayout(form);
    m_prefixesUse = check("CBPrefixes", QStringLiteral("Move these prefixes to the end of titles (one per line):"));
    m_prefixes = named(new QPlainTextEdit, "EPrefixes");
    box(w)->addWidget(m_prefixesUse);
    box(w)->addWidget(m_prefixes, 1);
    // Toggling the box enables or disables the prefix editor.
    connect(m_prefixesUse, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildGrouping()
{
    QWidget *w = page("PageGrouping");
    m_notAlone = check("CBNotAloneInGroup", QStringLiteral("Do not put a game alone in its group"));
    m_groupUnique = check("CBGroupUnique", QStringLiteral("Only when its value is unique"));
    m_groupEmpty = check("CBGroupEmpty", QStringLiteral("Group games with an empty value"));
    m_groupCount = check("CBGroupCount", QStringLiteral("Show the number of games of each group"));
    m_groupExpand = check("CBGroupExpand", QStringLiteral("Expand all groups"));
    m_groupLabelNumber = check("CBGroupLabelNumber", QStringLiteral("Show game numbers in group labels"));
    box(w)->addWidget(m_notAlone);
    // Indented under "not alone"; updateEnabled enables it only while that box is checked.
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(m_groupUnique);
    box(w)->addLayout(indent);
    for (QCheckBox *c : {m_groupEmpty, m_groupCount, m_groupExpand, m_groupLabelNumber})
        box(w)->addWidget(c);
    auto *order = named(new QGroupBox(QStringLiteral("Order")), "GrpGroupsOrder");
    auto *o = new QVBoxLayout(order);
    // Exactly one of these is checked, from GroupsAbove. Saving reads only the "above" button.
    m_groupsAbove = named(new QRadioButton(QStringLiteral("Groups above ungrouped items")), "RBGroupsAbove");
    m_groupsBelow = named(new QRadioButton(QStringLiteral("Groups below ungrouped items")), "RBGroupsBelow");
    o->addWidget(m_groupsAbove);
    o->addWidget(m_groupsBelow);
    box(w)->addWidget(order);
    connect(m_notAlone, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildGameInfo()
{
    QWidget *w = page("PageGameInfo");
    auto *picture = named(new QGroupBox(QStringLiteral("Picture")), "GrpPicture");
    auto *form = new QFormLayout(picture);
    // The background button edits m_pictureBackground, which reaches the settings on Save.
    form->addRow(label("LPictureBackground", QStringLiteral("Background color:")), colourButton("cbxPictureBackground", &m_pictureBackground));
    m_fitPicture = check("CBFitPicture", QStringLiteral("Fit the picture to the window"));
    m_showPicInfo = check("CBShowPicInfo", QStringLiteral("Show picture information"));
    form->addRow(m_fitPicture);
    form->addRow(m_showPicInfo);
    box(w)->addWidget(picture);

    auto *adding = named(new QGroupBox(QStringLiteral("Adding games")), "GrpAdding");
    auto *a = new QVBoxLayout(adding);
    m_askNumber = check("CBAskNumber", QStringLiteral("Ask the number of new games"));
    m_firstAvailable = check("CBFirstAvailable", QStringLiteral("Give new games the first free number"));
    m_addScript = check("CBAddOpenScript", QStringLiteral("Open the scripting window after adding a game"));
    for (QCheckBox *c : {m_askNumber, m_firstAvailable, m_addScript})
        a->addWidget(c);
    auto *defaults = named(new QPushButton(QStringLiteral("Edit default game values...")), "BtnDefaultValues");
    auto *row = new QHBoxLayout;
    row->addWidget(defaults);
    row->addStretch(1);
    a->addLayout(row);
    box(w)->addWidget(adding);
    m_ratingTrunc = check("CBRatingTrunc", QStringLiteral("Ratings in whole numbers (no decimals)"));
    box(w)->addWidget(m_ratingTrunc);
    // The defaults window saves on its own OK straight into the settings, whatever this window's
    // Save or Cancel does later.
    connect(defaults, &QPushButton::clicked, this, [this] { EditDefaultValues(this); });
    return w;
}

QWidget *OptionsWin::buildLists()
{
    QWidget *w = page("PageLists");
    auto *form = new QFormLayout;
    m_comboSelect = named(new QComboBox, "cbxComboSelect");
    form->addRow(label("LComboSelect", QStringLiteral("Options for list:"), m_comboSelect), m_comboSelect);
    box(w)->addLayout(form);
    auto *row = new QHBoxLayout;
    auto *items = new QVBoxLayout;
    m_comboEdit = named(new QPlainTextEdit, "EComboEdit");
    items->addWidget(label("LComboEdit", QStringLiteral("Items (one per line):"), m_comboEdit));
    items->addWidget(m_comboEdit, 1);
    row->addLayout(items, 1);
    auto *opts = new QVBoxLayout;
    m_comboAutoAdd = check("CBComboAutoAdd", QStringLiteral("Add new values automatically"));
    m_comboSort = check("CBComboSort", QStringLiteral("Sort the list"));
    m_comboAutoComplete = check("CBComboAutoComplete", QStringLiteral("Complete typed values"));
    m_comboCatalogValues = check("CBComboCatalogValues", QStringLiteral("Use the values of the catalog"));
    for (QCheckBox *c : {m_comboAutoAdd, m_comboSort, m_comboAutoComplete, m_comboCatalogValues})
        opts->addWidget(c);
    opts->addStretch(1);
    row->addLayout(opts);
    box(w)->addLayout(row, 1);
    m_comboSameForAll = check("CBComboSameForAll", QStringLiteral("Same options for all lists (does not affect list contents)"));
    box(w)->addWidget(m_comboSameForAll);
    // The order matters: storeList saves the editor into the list still named by m_listShown, and
    // only then does showList load the new list and update m_listShown.
    connect(m_comboSelect, &QComboBox::currentIndexChanged, this, [this](int index) {
        storeList();
        showList(index);
    });
    // Catalog values disable the item editor and auto-add through updateEnabled.
    connect(m_comboCatalogValues, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildPictures()
{
    QWidget *w = page("PagePictures");
    // The frames keep their own caption from their section; the group around each says when
    // its method applies.
    const auto methodGroup = [](const char *name, const QString &caption, const char *frameName, PictureSelectOptionsFrame **frame) {
        auto *group = named(new QGroupBox(caption), name);
        auto *layout = new QVBoxLayout(group);
        *frame = new PictureSelectOptionsFrame(group);
        (*frame)->setObjectName(QLatin1String(frameName));
        (*frame)->setFlat(true);
        layout->addWidget(*frame);
        return group;
    };
    // Each group wraps a picture-method frame and hands it back through the out-parameter, so
    // m_picGetInfo and m_picScripting are set here.
    QGroupBox *getInfo = methodGroup("GrpPicImportGetInfo", QStringLiteral("When adding a picture to a game"), "PicImportGetInfo", &m_picGetInfo);
    m_picNoAsk = check("CBPicImportGetInfoNoAsk", QStringLiteral("Do not ask for picture import method; always use the above option"));
    // The no-ask box sits under the first frame. On save it decides the sign of GetInfoMethod.
    getInfo->layout()->addWidget(m_picNoAsk);
    box(w)->addWidget(getInfo);
    box(w)->addWidget(methodGroup("GrpPicImportScripting", QStringLiteral("When a script gets a picture"), "PicImportScripting", &m_picScripting));
    auto *naming = named(new QGroupBox(QStringLiteral("Picture naming")), "GrpPicNaming");
    auto *n = new QVBoxLayout(naming);
    m_namingOriginal = named(new QRadioButton(QStringLiteral("Keep the original file name")), "RBPicNamingOriginal");
    m_namingNum = named(new QRadioButton(QStringLiteral("Name the file after the game number")), "RBPicNamingNum");
    m_namingTitle = named(new QRadioButton(QStringLiteral("Name the file after the game title")), "RBPicNamingTitle");
    m_picPrefix = check("CBPicNamingPrefix", QStringLiteral("Put the catalog name in front"));
    // The explicit element type is needed because the list mixes radio buttons and a check box.
    for (QWidget *c : std::initializer_list<QWidget *>{m_namingOriginal, m_namingNum, m_namingTitle, m_picPrefix})
        n->addWidget(c);
    box(w)->addWidget(naming);
    return w;
}

QWidget *OptionsWin::buildSearch()
{
    QWidget *w = page("PageSearch");
    m_search = named(new QTreeWidget, "LvSearch");
    m_search->setColumnCount(2);
    m_search->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address")});
    m_search->setRootIsDecorated(false);
    m_search->header()->setStretchLastSection(true);
    m_search->setColumnWidth(0, 140);
    auto *row = new QHBoxLayout;
    row->addWidget(m_search, 1);
    auto *buttons = new QVBoxLayout;
    const auto button = [](const char *name, const char *icon, const QString &tip) {
        auto *b = named(new QToolButton, name);
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(tip);
        return b;
    };
    QToolButton *add = button("BtnSearchAdd", "list-add", QStringLiteral("Add"));
    m_searchDel = button("BtnSearchDel", "list-remove", QStringLiteral("Delete"));
    m_searchUp = button("BtnSearchUp", "go-up", QStringLiteral("Move up"));
    m_searchDown = button("BtnSearchDown", "go-down", QStringLiteral("Move down"));
    for (QToolButton *b : {add, m_searchDel, m_searchUp, m_searchDown})
        buttons->addWidget(b);
    buttons->addStretch(1);
    row->addLayout(buttons);
    box(w)->addLayout(row, 1);
    auto *form = new QFormLayout;
    m_searchName = named(new QLineEdit, "ESearchName");
    m_searchAddress = named(new QLineEdit, "ESearchAddress");
    m_searchName->setToolTip(QStringLiteral("Names should be unique; a name beginning with \"-\" stands for a separator"));
    m_searchAddress->setToolTip(QStringLiteral("%s in the address stands for the game title"));
    form->addRow(label("LSearchName", QStringLiteral("Name:"), m_searchName), m_searchName);
    form->addRow(label("LSearchAddress", QStringLiteral("Address:"), m_searchAddress), m_searchAddress);
    box(w)->addLayout(form);
    box(w)->addWidget(label("LSearchHint", QStringLiteral("Use %s in the address where the game title goes; a name beginning with \"-\" adds a separator.")));
    // The hint label was just added by name, so it is found again here to make it wrap.
    static_cast<QLabel *>(w->findChild<QLabel *>(QStringLiteral("LSearchHint")))->setWordWrap(true);

    // Moving the selection loads the row into the name and address fields and enables or disables
    // the editing controls.
    connect(m_search, &QTreeWidget::currentItemChanged, this, [this] { selectSearch(m_search->indexOfTopLevelItem(m_search->currentItem())); });
    // Typing writes straight into the current row. textEdited does not fire when selectSearch sets
    // the text, so loading a row never writes it back.
    connect(m_searchName, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (QTreeWidgetItem *item = m_search->currentItem())
            item->setText(0, t);
    });
    connect(m_searchAddress, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (QTreeWidgetItem *item = m_search->currentItem())
            item->setText(1, t);
    });
    // A new empty row goes above the current one, or at the end when none is current. Making it
    // current loads it into the fields through the selection handler.
    connect(add, &QToolButton::clicked, this, [this] {
        auto *item = new QTreeWidgetItem({QString(), QString()});
        const int at = m_search->indexOfTopLevelItem(m_search->currentItem());
        if (at < 0)
            m_search->addTopLevelItem(item);
        else
            m_search->insertTopLevelItem(at, item);
        m_search->setCurrentItem(item);
        m_searchName->setFocus();
    });
    connect(m_searchDel, &QToolButton::clicked, this, [this] {
        const int at = m_search->indexOfTopLevelItem(m_search->currentItem());
        if (at < 0)
            return;
        // takeTopLevelItem gives up ownership of the row, so it is deleted here.
        delete m_search->takeTopLevelItem(at);
        const int count = m_search->topLevelItemCount();
        // The row now at the same place, or else the last row, becomes current. With rows 0–2,
        // deleting row 1 selects the former row 2, now row 1; deleting row 2 selects row 1.
        if (count > 0)
            m_search->setCurrentItem(m_search->topLevelItem(qMin(at, count - 1)));
        else
            selectSearch(-1);
    });
    connect(m_searchUp, &QToolButton::clicked, this, [this] { moveSearch(-1); });
    connect(m_searchDown, &QToolButton::clicked, this, [this] { moveSearch(1); });
    return w;
}

QWidget *OptionsWin::buildScripting()
{
    QWidget *w = page("PageScripting");
    m_autorun = check("CBAutorunScript", QStringLiteral("Run the last used script at once when getting information"));
    box(w)->addWidget(m_autorun);
    m_unconfined = check("CBUnconfinedScripts", QStringLiteral("Let scripts use files in every folder"));
    m_unconfined->setToolTip(QStringLiteral("Warning: a script can then read and change any of your files, and send them away. "
                                            "Without this, scripts use only their own folder, the picture folder and a temporary folder."));
    box(w)->addWidget(m_unconfined);
    auto *limitRow = new QHBoxLayout;
    m_timeLimit = named(new QSpinBox, "ETimeLimit");
    // 0 to 86400 seconds; 0 means no limit, as the label says.
    m_timeLimit->setRange(0, 86400);
    limitRow->addWidget(label("LTimeLimit", QStringLiteral("Time limit of a script for one game (seconds, 0: none):"), m_timeLimit));
    limitRow->addWidget(m_timeLimit);
    limitRow->addStretch();
    box(w)->addLayout(limitRow);
    auto *proxy = named(new QGroupBox(QStringLiteral("Internet connection")), "GrpProxy");
    auto *form = new QFormLayout(proxy);
    m_proxy = check("CBProxy", QStringLiteral("Use a proxy server"));
    m_proxyServer = named(new QLineEdit, "EProxyServer");
    m_proxyPort = named(new QSpinBox, "EProxyPort");
    // Port 0 to 65535.
    m_proxyPort->setRange(0, 65535);
    m_proxyUser = named(new QLineEdit, "EProxyUsername");
    m_proxyPassword = named(new QLineEdit, "EProxyPassword");
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    form->addRow(m_proxy);
    form->addRow(label("LProxyServer", QStringLiteral("Server:"), m_proxyServer), m_proxyServer);
    form->addRow(label("LProxyPort", QStringLiteral("Port:"), m_proxyPort), m_proxyPort);
    form->addRow(label("LProxyUsername", QStringLiteral("User name:"), m_proxyUser), m_proxyUser);
    form->addRow(label("LProxyPassword", QStringLiteral("Password:"), m_proxyPassword), m_proxyPassword);
    m_keepConnection = check("CBKeepConnection", QStringLiteral("Keep the connection open"));
    m_http10 = check("CBHTTP10", QStringLiteral("Use HTTP 1.0"));
    form->addRow(m_keepConnection);
    form->addRow(m_http10);
    box(w)->addWidget(proxy);
    auto *link = named(new QLabel(QStringLiteral("Pictures fetched by scripts: see <a href=\"#\">Picture Importation</a>")), "LPicImportLink");
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link's target is not read; any click switches to the picture-importation page.
    connect(link, &QLabel::linkActivated, this, [this] { SelectPage(PagePictures); });
    box(w)->addWidget(link);
    connect(m_proxy, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildExport()
{
    QWidget *w = page("PageExport");
    auto *html = named(new QGroupBox(QStringLiteral("HTML")), "GrpExportHtml");
    auto *form = new QFormLayout(html);
    m_loadTemplate = check("CBLoadTemplate", QStringLiteral("Load the last used template"));
    form->addRow(m_loadTemplate);
    m_lineBreaks = named(new QComboBox, "ELineBreaks");
    // Editable, so any break text can be typed. The text is stored, not an index.
    m_lineBreaks->setEditable(true);
    m_lineBreaks->addItems(sl({"<br />", "<br>", "<p>"}));
    form->addRow(label("LLineBreaks", QStringLiteral("Line breaks:"), m_lineBreaks), m_lineBreaks);
    auto *size = new QHBoxLayout;
    // Free text, which SaveToSettings reduces to a whole number or -1 through stripSize.
    m_picSizeW = named(new QLineEdit, "EForcePicSizeW");
    m_picSizeH = named(new QLineEdit, "EForcePicSizeH");
    size->addWidget(m_picSizeW);
    size->addWidget(label("LPicSizeX", QStringLiteral("x")));
    size->addWidget(m_picSizeH);
    form->addRow(label("LForcePicSize", QStringLiteral("Picture size (width x height):")), size);
    m_expFileStyle = named(new QComboBox, "cbxExpFileStyle");
    // Stored by index as ExpFileStyle, so the item order matters.
    m_expFileStyle->addItems(sl({"Exported filename + Game number", "Catalog name + Game number", "Game title"}));
    form->addRow(label("LExpFileStyle", QStringLiteral("Individual page names:"), m_expFileStyle), m_expFileStyle);
    m_expFileExt = named(new QComboBox, "EExpFileExt");
    m_expFileExt->setEditable(true);
    m_expFileExt->addItems(sl({".html", ".htm", ".php", ".asp", ".shtml"}));
    form->addRow(label("LExpFileExt", QStringLiteral("Extension of pages:"), m_expFileExt), m_expFileExt);
    m_addZeroes = check("CBAddZeroes", QStringLiteral("Add zeroes in front of game numbers"));
    m_copyPictures = check("CBCopyPictures", QStringLiteral("Copy pictures beside the pages"));
    m_copyPicturesNew = check("CBCopyPicturesNew", QStringLiteral("Only new or changed pictures"));
    form->addRow(m_addZeroes);
    form->addRow(m_copyPictures);
    form->addRow(m_copyPicturesNew);
    box(w)->addWidget(html);

    auto *sql = named(new QGroupBox(QStringLiteral("SQL")), "GrpExportSql");
    auto *s = new QFormLayout(sql);
    m_sqlDate = named(new QComboBox, "ESQLDate");
    m_sqlDate->setEditable(true);
    // Sample formats; whatever text is picked or typed is stored as SQLDate.
    m_sqlDate->addItems(sl({"yyyy'/'mm'/'dd", "yyyy'-'mm'-'dd", "dd'/'mm'/'yyyy", "mm'/'dd'/'yyyy"}));
    s->addRow(label("LSQLDate", QStringLiteral("Date format:"), m_sqlDate), m_sqlDate);
    box(w)->addWidget(sql);

    m_lastFileName = check("CBLastFileName", QStringLiteral("Remember the last exported file name"));
    m_openExported = check("CBOpenExportedFile", QStringLiteral("Open the exported file afterwards"));
    box(w)->addWidget(m_lastFileName);
    box(w)->addWidget(m_openExported);
    connect(m_copyPictures, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    return w;
}

QWidget *OptionsWin::buildFolders()
{
    QWidget *w = page("PageFolders");
    auto *form = new QFormLayout;
    m_folderKind = named(new QComboBox, "cbxWindow");
    // The item index is the folder index into m_folders and s.Folders, 0 to FolderCount - 1.
    m_folderKind->addItems(sl({"Load/save catalogs", "Pictures", "Export", "Templates", "Import", "Graphics", "Scripts"}));
    form->addRow(label("LWindow", QStringLiteral("Folder to use for:"), m_folderKind), m_folderKind);
    box(w)->addLayout(form);
    auto *rule = named(new QGroupBox(QStringLiteral("Folder")), "GrpFolder");
    auto *r = new QVBoxLayout(rule);
    m_folderDefault = named(new QRadioButton(QStringLiteral("System default (depends on the desktop)")), "RBFolderDefault");
    m_folderRemember = named(new QRadioButton(QStringLiteral("Remember last used folder")), "RBFolderRemember");
    m_folderSpecified = named(new QRadioButton(QStringLiteral("Use this folder:")), "RBFolderSpecified");
    r->addWidget(m_folderDefault);
    r->addWidget(m_folderRemember);
    r->addWidget(m_folderSpecified);
    auto *row = new QHBoxLayout;
    row->addSpacing(20);
    m_folderPath = named(new QLineEdit, "EFolderSpecified");
    m_folderBrowse = named(new QToolButton, "BtnFolderSpecified");
    m_folderBrowse->setText(QStringLiteral("..."));
    row->addWidget(m_folderPath, 1);
    row->addWidget(m_folderBrowse);
    r->addLayout(row);
    box(w)->addWidget(rule);
    m_folderSameForAll = check("CBSameForAll", QStringLiteral("Same options for all windows"));
    box(w)->addWidget(m_folderSameForAll);

    // As with the pick lists, the shown kind's choice is stored before the new kind is shown,
    // while m_folderShown still names the old one.
    connect(m_folderKind, &QComboBox::currentIndexChanged, this, [this](int kind) {
        storeFolderKind();
        showFolderKind(kind);
    });
    // Choosing a rule other than "use this folder" empties the path, so a path only stands beside
    // the fixed choice.
    for (QRadioButton *b : {m_folderDefault, m_folderRemember})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                m_folderPath->clear();
        });
    for (QRadioButton *b : {m_folderDefault, m_folderRemember, m_folderSpecified})
        connect(b, &QRadioButton::toggled, this, &OptionsWin::updateEnabled);
    connect(m_folderSameForAll, &QCheckBox::toggled, this, &OptionsWin::updateEnabled);
    connect(m_folderBrowse, &QToolButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, m_messages->at(MsgSelectFolder), m_folderPath->text());
        if (!chosen.isEmpty())
            m_folderPath->setText(QDir::toNativeSeparators(chosen) + QDir::separator());
    });
    return w;
}

// --- filling and saving -----------------------------------------------------------------------

void OptionsWin::fillFromSettings()
{
    Settings &s = settings();
    const auto &o = s.Options;

    // "Classic" is always the first icon set. The others are the base names of the bitmaps in the
    // Toolbars data folder.
    m_iconSet->addItem(QStringLiteral("Classic"));
    const QStringList sets = ListDataFiles(QStringLiteral("Toolbars"), {QStringLiteral("*.bmp")});
    for (const QString &set : sets)
        m_iconSet->addItem(QFileInfo(set).completeBaseName());
    // An unknown stored set, for which findText gives -1, falls back to Classic at index 0.
    m_iconSet->setCurrentIndex(qMax(0, m_iconSet->findText(o.Display.IconSet)));
    // Stored indexes are clamped into the item range, so an out-of-range ColorType selects the
    // nearest item instead of none.
    m_colorType->setCurrentIndex(qBound(0, o.Display.ColorType, m_colorType->count() - 1));
    m_menuImages->setChecked(o.Display.ImagesInMenu);
    m_officeXP->setChecked(o.Display.OfficeXP);
    m_logo->setChecked(o.Display.Logo);
    m_softBorders->setChecked(o.Display.SoftBorders);
    const QString names[3] = {o.Display.Customize1Name, o.Display.Customize2Name, o.Display.Customize3Name};
    const bool visible[3] = {o.Display.Customize1Visible, o.Display.Customize2Visible, o.Display.Customize3Visible};
    for (size_t i = 0; i < 3; ++i) {
        m_customNames[i]->setText(names[i]);
        m_customVisible[i]->setChecked(visible[i]);
    }
    m_hideCheats->setChecked(o.Display.Customize4Visible);

    m_backup->setChecked(o.Files.Backup);
    m_recentFiles->setValue(o.Files.RecentFiles);
    m_autoLoad->setChecked(o.Files.AutoLoad.Enabled);
    m_autoLoadLast->setChecked(o.Files.AutoLoad.Last);
    // With "re-open last" the file field is shown empty. SaveToSettings then keeps the stored file
    // rather than this empty text.
    m_autoLoadFile->setText(o.Files.AutoLoad.Last ? QString() : o.Files.AutoLoad.File);
    m_history->setChecked(o.Files.History.Enabled);
    m_historyFile->setText(o.Files.History.File);

    const auto &g = o.GameList;
    m_confirmDelete->setChecked(g.ConfirmDelete);
    m_confirmUndo->setChecked(g.ConfirmUndo);
    // A stored limit of 0 or below shows as 100000, the spin box maximum.
    m_undoLimit->setValue(g.UndoLimit > 0 ? g.UndoLimit : m_undoLimit->maximum());
    m_checkboxes->setChecked(g.Checkboxes);
    m_hotTrack->setChecked(g.HotTrack);
    m_enhScrollbars->setChecked(g.EnhancedScrollbars);
    m_gameNumColumn->setChecked(g.GameNumColumn);
    m_loanedGames->setChecked(g.LoanedGames);
    // The colours are copied into members that the colour buttons edit through pointers.
    m_loanedColour = g.LoanedGamesColor;
    m_shortcutPrev->setKeySequence(shortcutFromStored(g.ShortcutPrev));
    m_shortcutNext->setKeySequence(shortcutFromStored(g.ShortcutNext));
    m_titleColumn->setCurrentIndex(qBound(0, g.TitleDisplay.TitleColumn, m_titleColumn->count() - 1));
    m_prefixesUse->setChecked(g.TitleDisplay.Prefixes.Use);
    m_prefixes->setPlainText(g.TitleDisplay.Prefixes.Items.join(u'\n'));
    m_notAlone->setChecked(g.GroupNotAlone);
    m_groupUnique->setChecked(g.GroupUnique);
    m_groupEmpty->setChecked(g.GroupEmpty);
    m_groupCount->setChecked(g.GroupCount);
    m_groupExpand->setChecked(g.GroupExpand);
    m_groupLabelNumber->setChecked(g.GroupLabelNumber);
    (g.GroupsAbove ? m_groupsAbove : m_groupsBelow)->setChecked(true);

    const auto &gi = o.GameInfo;
    m_pictureBackground = gi.Picture.Background;
    m_fitPicture->setChecked(gi.Picture.FitWindow);
    m_showPicInfo->setChecked(gi.Picture.PictureInfo);
    m_askNumber->setChecked(gi.AskNumber);
    m_addScript->setChecked(gi.AddScript);
    m_firstAvailable->setChecked(gi.FirstAvailable);
    m_ratingTrunc->setChecked(gi.RatingTrunc);
    // The colour buttons drew their swatches when they were built, before these values were read,
    // so both are redrawn here. They are found by object name.
    for (QToolButton *b : {findChild<QToolButton *>(QStringLiteral("cbxLoanedGamesColor")), findChild<QToolButton *>(QStringLiteral("cbxPictureBackground"))})
        setColourSwatch(b, b->objectName() == QLatin1String("cbxLoanedGamesColor") ? m_loanedColour : m_pictureBackground,
                        m_messages->at(MsgDefaultColour));

    // Each pick list is copied into m_lists so that edits are dropped on Cancel. The combo shows
    // each list's field name.
    for (int i = 0; i < PickListCount; ++i) {
        m_lists[size_t(i)] = s.Lists[i];
        m_comboSelect->addItem(FieldNames().value(PickListFields[i]));
    }
    m_comboSameForAll->setChecked(gi.Lists.SameForAll);
    // Resetting m_listShown keeps storeList from copying the editor over a list before one is
    // shown. showList is called directly because setCurrentIndex(0) does not signal when 0 is
    // already current.
    m_listShown = -1;
    m_comboSelect->setCurrentIndex(0);
    showList(0);

    // GetInfoMethod is signed: its absolute value is the method, and a positive value means "do
    // not ask". Only the absolute value of the scripting method is used.
    m_picGetInfo->SetMethod(qAbs(gi.PicImport.GetInfoMethod));
    m_picNoAsk->setChecked(gi.PicImport.GetInfoMethod > 0);
    m_picScripting->SetMethod(qAbs(gi.PicImport.ScriptingMethod));
    (gi.PicImport.Naming == 1 ? m_namingNum : gi.PicImport.Naming == 2 ? m_namingTitle : m_namingOriginal)->setChecked(true);
    m_picPrefix->setChecked(gi.PicImport.CatalogPrefix);

    // Each entry is "name=address", split at the first '='. "W=x?q=%s" gives name "W" and address
    // "x?q=%s"; an entry without '=' is all name.
    for (const QString &entry : gi.Search) {
        const qsizetype eq = entry.indexOf(u'=');
        m_search->addTopLevelItem(new QTreeWidgetItem({eq < 0 ? entry : entry.left(eq), eq < 0 ? QString() : entry.mid(eq + 1)}));
    }
    // No row starts selected, so the name and address fields start empty and disabled.
    m_search->setCurrentItem(nullptr);
    selectSearch(-1);

    const auto &sc = o.Scripting;
    m_autorun->setChecked(sc.Autorun);
    m_unconfined->setChecked(sc.Unconfined);
    m_timeLimit->setValue(sc.TimeLimit);
    m_proxy->setChecked(sc.Proxy.Use);
    m_proxyServer->setText(sc.Proxy.Server);
    m_proxyPort->setValue(sc.Proxy.Port);
    m_proxyUser->setText(sc.Proxy.Username);
    // The password as loaded is kept so SaveToSettings can tell whether the user changed it.
    m_passwordShown = s.proxyPassword();
    m_proxyPassword->setText(m_passwordShown);
    m_keepConnection->setChecked(sc.Proxy.KeepConnection);
    m_http10->setChecked(sc.Proxy.HTTP10);

    const auto &e = o.Export;
    m_loadTemplate->setChecked(e.LoadTemplate);
    m_lineBreaks->setEditText(e.LineBreak);
    // -1 means no forced size and shows as an empty field; any other value is shown as its number.
    m_picSizeW->setText(e.ForcePicSizeW < 0 ? QString() : QString::number(e.ForcePicSizeW));
    m_picSizeH->setText(e.ForcePicSizeH < 0 ? QString() : QString::number(e.ForcePicSizeH));
    m_sqlDate->setEditText(e.SQLDate);
    m_lastFileName->setChecked(e.RememberLastFile);
    m_openExported->setChecked(e.OpenExportedFile);
    m_addZeroes->setChecked(e.AddZeroes);
    m_expFileStyle->setCurrentIndex(qBound(0, e.ExpFileStyle, m_expFileStyle->count() - 1));
    m_expFileExt->setEditText(e.ExpFileExt);
    m_copyPictures->setChecked(e.CopyPictures);
    m_copyPicturesNew->setChecked(e.CopyPicturesNew);

    // Working copies carry only the type and, for the fixed type alone, the path.
    for (int i = 0; i < FolderCount; ++i) {
        Folder copy;
        copy.Type = s.Folders[i].Type;
        copy.Path = copy.Type == Folder::Fixed ? s.Folders[i].GetPath() : QString();
        m_folders[size_t(i)] = copy;
    }
    m_folderSameForAll->setChecked(o.Folders.SameForAll);
    // As with the pick lists, -1 keeps storeFolderKind idle until a kind is shown, and
    // showFolderKind is called directly for index 0.
    m_folderShown = -1;
    m_folderKind->setCurrentIndex(0);
    showFolderKind(0);
    // Runs last, so every dependent control reflects the loaded check states.
    updateEnabled();
}

void OptionsWin::updateEnabled()
{
    m_autoLoadLast->setEnabled(m_autoLoad->isChecked());
    // The file field only matters when loading at start is on and "re-open last" is off.
    const bool file = m_autoLoad->isChecked() && !m_autoLoadLast->isChecked();
    m_autoLoadFile->setEnabled(file);
    m_autoLoadBrowse->setEnabled(file);
    m_historyFile->setEnabled(m_history->isChecked());
    m_historyBrowse->setEnabled(m_history->isChecked());
    m_prefixes->setEnabled(m_prefixesUse->isChecked());
    m_groupUnique->setEnabled(m_notAlone->isChecked());
    // The item editor and auto-add are disabled while catalog values are used.
    m_comboEdit->setEnabled(!m_comboCatalogValues->isChecked());
    m_comboAutoAdd->setEnabled(!m_comboCatalogValues->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{m_proxyServer, m_proxyPort, m_proxyUser, m_proxyPassword})
        w->setEnabled(m_proxy->isChecked());
    m_copyPicturesNew->setEnabled(m_copyPictures->isChecked());
    // With the same options for all windows, only the shown choice counts, so the folder-kind
    // selector is disabled.
    m_folderKind->setEnabled(!m_folderSameForAll->isChecked());
    m_folderPath->setEnabled(m_folderSpecified->isChecked());
    m_folderBrowse->setEnabled(m_folderSpecified->isChecked());
}

void OptionsWin::showFolderKind(int kind)
{
    // Out-of-range kinds, such as -1 from an emptied combo, are ignored.
    if (kind < 0 || kind >= FolderCount)
        return;
    m_folderShown = kind;
    const Folder &f = m_folders[size_t(kind)];
    // Any type other than fixed or system choice is shown as "remember last used".
    QRadioButton *button = f.Type == Folder::Fixed ? m_folderSpecified : f.Type == Folder::SystemChoice ? m_folderDefault : m_folderRemember;
    button->setChecked(true);
    // The path is shown only for the fixed type.
    m_folderPath->setText(f.Type == Folder::Fixed ? f.Path : QString());
    updateEnabled();
}

void OptionsWin::storeFolderKind()
{
    // Nothing is stored until a kind has been shown.
    if (m_folderShown < 0)
        return;
    Folder &f = m_folders[size_t(m_folderShown)];
    // Mirrors the mapping in showFolderKind. The path is kept only when "use this folder" is
    // checked.
    f.Type = m_folderSpecified->isChecked() ? Folder::Fixed : m_folderDefault->isChecked() ? Folder::SystemChoice : Folder::LastUsed;
    f.Path = f.Type == Folder::Fixed ? m_folderPath->text() : QString();
}

void OptionsWin::showList(int index)
{
    if (index < 0 || index >= PickListCount)
        return;
    m_listShown = index;
    const PickList &list = m_lists[size_t(index)];
    m_comboEdit->setPlainText(list.Items.join(u'\n'));
    // With the same options for all lists, the boxes keep standing for all of them.
    if (!m_comboSameForAll->isChecked() || !m_comboAutoAdd->property("filled").toBool()) {
        m_comboAutoAdd->setChecked(list.AutoAdd);
        m_comboSort->setChecked(list.Sorted);
        m_comboAutoComplete->setChecked(list.AutoComplete);
        m_comboCatalogValues->setChecked(list.UseCatalogValues);
        m_comboAutoAdd->setProperty("filled", true);
    }
    updateEnabled();
}

void OptionsWin::storeList()
{
    if (m_listShown < 0)
        return;
    PickList &list = m_lists[size_t(m_listShown)];
    // Empty lines are dropped, so "a\n\nb\n" stores just a and b.
    QStringList items = m_comboEdit->toPlainText().split(u'\n');
    items.removeAll(QString());
    list.Items = items;
    list.AutoAdd = m_comboAutoAdd->isChecked();
    list.Sorted = m_comboSort->isChecked();
    list.AutoComplete = m_comboAutoComplete->isChecked();
    list.UseCatalogValues = m_comboCatalogValues->isChecked();
}

void OptionsWin::selectSearch(int row)
{
    // Row -1, or a row past the end, gives no item: the fields are cleared, and the fields and the
    // delete and move buttons are disabled.
    QTreeWidgetItem *item = row >= 0 ? m_search->topLevelItem(row) : nullptr;
    m_searchName->setText(item ? item->text(0) : QString());
    m_searchAddress->setText(item ? item->text(1) : QString());
    for (QWidget *w : std::initializer_list<QWidget *>{m_searchName, m_searchAddress, m_searchDel, m_searchUp, m_searchDown})
        w->setEnabled(item != nullptr);
}

void OptionsWin::moveSearch(int delta)
{
    const int at = m_search->indexOfTopLevelItem(m_search->currentItem());
    const int to = at + delta;
    // Moves past an edge do nothing: up from row 0, down from the last row, or any move with no
    // current row.
    if (at < 0 || to < 0 || to >= m_search->topLevelItemCount())
        return;
    // Taking and reinserting the same item keeps its texts; making it current again lets the
    // selection follow it.
    QTreeWidgetItem *item = m_search->takeTopLevelItem(at);
    m_search->insertTopLevelItem(to, item);
    m_search->setCurrentItem(item);
}

void OptionsWin::fillToolbar(QToolBar *toolbar)
{
    // Kept for applyToolbar. A null toolbar leaves the page empty and makes applyToolbar do
    // nothing.
    m_toolbar = toolbar;
    m_toolbarItems->clear();
    if (!toolbar)
        return;
    // One row per action, in the toolbar's order; applyToolbar pairs row i with action i.
    for (QAction *item : toolbar->actions()) {
        auto *row = new QTreeWidgetItem(m_toolbarItems);
        if (item->isSeparator()) {
            row->setText(0, m_messages->at(MsgSeparator));
        } else {
            const auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(item));
            // A tool button with its own default action shows that action's text and icon instead
            // of the toolbar action's.
            const QAction *shown = button && button->defaultAction() ? button->defaultAction() : item;
            // Only the part of the tooltip before the first '|' becomes the caption.
            QString caption = shown->toolTip().section(u'|', 0, 0);
            // The button with the recent files runs the same command as the plain one.
            if (button && button->menu() && button->popupMode() == QToolButton::MenuButtonPopup)
                caption = m_messages->at(MsgWithRecent).replace(QLatin1String("%s"), caption);
            row->setText(0, caption);
            row->setIcon(0, shown->icon());
        }
        // Each row's check state starts from whether its action is visible.
        row->setCheckState(0, item->isVisible() ? Qt::Checked : Qt::Unchecked);
        row->setData(0, Qt::UserRole, item->objectName());
    }
}

void OptionsWin::applyToolbar()
{
    if (!m_toolbar)
        return;
    const QList<QAction *> items = m_toolbar->actions();
    // Rows and actions are paired by position; only as many as both lists hold are applied.
    for (int i = 0; i < m_toolbarItems->topLevelItemCount() && i < items.size(); ++i)
        items[i]->setVisible(m_toolbarItems->topLevelItem(i)->checkState(0) == Qt::Checked);
}

void OptionsWin::SaveToSettings()
{
    // The shown folder kind and pick list are stored into their working copies first, or their
    // latest edits would not be saved.
    storeFolderKind();
    storeList();
    Settings &s = settings();
    auto &o = s.Options;

    // The icon set is stored by its name, not by its index.
    o.Display.IconSet = m_iconSet->currentText();
    o.Display.ColorType = m_colorType->currentIndex();
    o.Display.ImagesInMenu = m_menuImages->isChecked();
    o.Display.OfficeXP = m_officeXP->isChecked();
    o.Display.Logo = m_logo->isChecked();
    o.Display.SoftBorders = m_softBorders->isChecked();
    o.Display.Customize1Name = m_customNames[0]->text();
    o.Display.Customize2Name = m_customNames[1]->text();
    o.Display.Customize3Name = m_customNames[2]->text();
    o.Display.Customize1Visible = m_customVisible[0]->isChecked();
    o.Display.Customize2Visible = m_customVisible[1]->isChecked();
    o.Display.Customize3Visible = m_customVisible[2]->isChecked();
    o.Display.Customize4Visible = m_hideCheats->isChecked();

    o.Files.Backup = m_backup->isChecked();
    o.Files.RecentFiles = m_recentFiles->value();
    o.Files.AutoLoad.Enabled = m_autoLoad->isChecked();
    o.Files.AutoLoad.Last = m_autoLoadLast->isChecked();
    // With "re-open last" the field shows nothing; the file stored by the last run stays.
    if (!o.Files.AutoLoad.Last)
        o.Files.AutoLoad.File = m_autoLoadFile->text();
    o.Files.History.Enabled = m_history->isChecked();
    o.Files.History.File = m_historyFile->text();

    auto &g = o.GameList;
    g.ConfirmDelete = m_confirmDelete->isChecked();
    g.ConfirmUndo = m_confirmUndo->isChecked();
    // The spin box keeps this between 1 and 100000.
    g.UndoLimit = m_undoLimit->value();
    g.Checkboxes = m_checkboxes->isChecked();
    g.HotTrack = m_hotTrack->isChecked();
    g.EnhancedScrollbars = m_enhScrollbars->isChecked();
    g.GameNumColumn = m_gameNumColumn->isChecked();
    g.LoanedGames = m_loanedGames->isChecked();
    g.LoanedGamesColor = m_loanedColour;
    g.ShortcutPrev = shortcutToStored(m_shortcutPrev->keySequence());
    g.ShortcutNext = shortcutToStored(m_shortcutNext->keySequence());
    g.TitleDisplay.TitleColumn = m_titleColumn->currentIndex();
    g.TitleDisplay.Prefixes.Use = m_prefixesUse->isChecked();
    // Blank lines are dropped from the prefixes, as storeList does for list items.
    QStringList prefixes = m_prefixes->toPlainText().split(u'\n');
    prefixes.removeAll(QString());
    g.TitleDisplay.Prefixes.Items = prefixes;
    g.GroupNotAlone = m_notAlone->isChecked();
    g.GroupUnique = m_groupUnique->isChecked();
    g.GroupEmpty = m_groupEmpty->isChecked();
    g.GroupCount = m_groupCount->isChecked();
    g.GroupExpand = m_groupExpand->isChecked();
    g.GroupLabelNumber = m_groupLabelNumber->isChecked();
    g.GroupsAbove = m_groupsAbove->isChecked();

    auto &gi = o.GameInfo;
    gi.Picture.Background = m_pictureBackground;
    gi.Picture.FitWindow = m_fitPicture->isChecked();
    gi.Picture.PictureInfo = m_showPicInfo->isChecked();
    gi.AskNumber = m_askNumber->isChecked();
    gi.AddScript = m_addScript->isChecked();
    gi.FirstAvailable = m_firstAvailable->isChecked();
    gi.RatingTrunc = m_ratingTrunc->isChecked();
    gi.Lists.SameForAll = m_comboSameForAll->isChecked();
    // Items always come from each list's own copy. With the same options for all, the four option
    // boxes as shown are written to every list.
    for (int i = 0; i < PickListCount; ++i) {
        PickList &target = s.Lists[i];
        const PickList &copy = m_lists[size_t(i)];
        target.Items = copy.Items;
        const bool same = gi.Lists.SameForAll;
        target.AutoAdd = same ? m_comboAutoAdd->isChecked() : copy.AutoAdd;
        target.Sorted = same ? m_comboSort->isChecked() : copy.Sorted;
        target.AutoComplete = same ? m_comboAutoComplete->isChecked() : copy.AutoComplete;
        target.UseCatalogValues = same ? m_comboCatalogValues->isChecked() : copy.UseCatalogValues;
    }
    // Example: with no-ask checked and method 2 this stores 2; unchecked, it stores -2.
    const int method = m_picGetInfo->Method();
    // 0 (no method chosen yet) shows as "store, ask"; left as shown, it stays 0.
    if (!(gi.PicImport.GetInfoMethod == 0 && method == MethodStore && !m_picNoAsk->isChecked()))
        gi.PicImport.GetInfoMethod = m_picNoAsk->isChecked() ? method : -method;
    gi.PicImport.ScriptingMethod = m_picScripting->Method();
    gi.PicImport.Naming = m_namingNum->isChecked() ? 1 : m_namingTitle->isChecked() ? 2 : 0;
    gi.PicImport.CatalogPrefix = m_picPrefix->isChecked();
    // Rebuilt from the rows in their shown order, each written as "name=address".
    gi.Search.clear();
    for (int i = 0; i < m_search->topLevelItemCount(); ++i)
        gi.Search.append(m_search->topLevelItem(i)->text(0) + u'=' + m_search->topLevelItem(i)->text(1));

    auto &sc = o.Scripting;
    sc.Autorun = m_autorun->isChecked();
    sc.Unconfined = m_unconfined->isChecked();
    sc.TimeLimit = m_timeLimit->value();
    sc.Proxy.Use = m_proxy->isChecked();
    sc.Proxy.Server = m_proxyServer->text();
    sc.Proxy.Port = m_proxyPort->value();
    sc.Proxy.Username = m_proxyUser->text();
    // The password is written only when its text differs from what was loaded, so an untouched
    // field never rewrites it.
    if (m_proxyPassword->text() != m_passwordShown)
        s.setProxyPassword(m_proxyPassword->text());
    sc.Proxy.KeepConnection = m_keepConnection->isChecked();
    sc.Proxy.HTTP10 = m_http10->isChecked();

    auto &e = o.Export;
    e.LoadTemplate = m_loadTemplate->isChecked();
    e.LineBreak = m_lineBreaks->currentText();
    // Blank or invalid sizes become -1: " 120" stores 120 and "x" stores -1.
    const auto size = [](const QLineEdit *edit) {
        const QString text = stripSize(edit->text());
        return text.isEmpty() ? -1 : text.toInt();
    };
    e.ForcePicSizeW = size(m_picSizeW);
    e.ForcePicSizeH = size(m_picSizeH);
    e.SQLDate = m_sqlDate->currentText();
    e.RememberLastFile = m_lastFileName->isChecked();
    e.OpenExportedFile = m_openExported->isChecked();
    e.AddZeroes = m_addZeroes->isChecked();
    e.ExpFileStyle = m_expFileStyle->currentIndex();
    e.ExpFileExt = m_expFileExt->currentText();
    e.CopyPictures = m_copyPictures->isChecked();
    e.CopyPicturesNew = m_copyPicturesNew->isChecked();

    o.Folders.SameForAll = m_folderSameForAll->isChecked();
    // With the same options for all, the choice and path on screen go to every folder. Otherwise
    // each folder's working copy is stored.
    const int sameType = m_folderSpecified->isChecked() ? Folder::Fixed : m_folderDefault->isChecked() ? Folder::SystemChoice : Folder::LastUsed;
    for (int i = 0; i < FolderCount; ++i) {
        if (o.Folders.SameForAll)
            s.Folders[i].SetType(sameType, m_folderPath->text());
        else
            s.Folders[i].SetType(m_folders[size_t(i)].Type, m_folders[size_t(i)].GetPath());
    }
}

void OptionsWin::SelectPage(int page)
{
    // The page is clamped into range, so any int selects a page. Changing the current item
    // switches the stack through the selection handler.
    if (QTreeWidgetItem *item = m_categories->topLevelItem(qBound(0, page, PageCount - 1)))
        m_categories->setCurrentItem(item);
}

int OptionsWin::CurrentPage() const
{
    return m_pages->currentIndex();
}

bool OptionsWin::Show(QToolBar *toolbar, int page)
{
    // The toolbar rows are filled on each call. The toolbar's actions change only after an
    // accepted close, which means Save already wrote the settings.
    fillToolbar(toolbar);
    SelectPage(page);
    // Focus starts on Save.
    button(1)->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    applyToolbar();
    return true;
}

void OptionsWin::fitToTexts()
{
    // Runs after the language is applied: the categories take what their captions need and no
    // page has to scroll sideways, however long its translated texts.
    int widest = 0;
    for (int i = 0; i < m_categories->topLevelItemCount(); ++i)
        widest = qMax(widest, m_categories->fontMetrics().horizontalAdvance(m_categories->topLevelItem(i)->text(0)));
    m_categories->setFixedWidth(widest + 24 + 2 * m_categories->frameWidth());
    int page = 0;
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto *scroll = qobject_cast<QScrollArea *>(m_pages->widget(i)))
            page = qMax(page, scroll->widget()->sizeHint().width());
    // Room is left for a vertical scroll bar beside the widest page.
    m_pages->setMinimumWidth(page + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
}

void OptionsWin::LoadOptions()
{
    // Sizes are fitted to the translated texts before the stored window size is restored.
    fitToTexts();
    restoreSize(settings().Options.WindowWidth, settings().Options.WindowHeight, 1);
    button(1)->setFocus();
}

void OptionsWin::SaveOptions()
{
    int state = 1;
    storeSize(settings().Options.WindowWidth, settings().Options.WindowHeight, state);
}

bool ShowOptions(QToolBar *toolbar, QWidget *parent, int page)
{
    // A new window on each call, filled from the current settings; true only when it closed
    // through Save.
    OptionsWin win(parent);
    return win.Show(toolbar, page);
}

} // namespace vgc
