#pragma once

#include "gui/dialogs/basedlg.h"
#include "settings/settings.h"

#include <array>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace vgc {

class MessageList;
class PictureSelectOptionsFrame;

// The preferences dialog: one page per category. Every control is filled from Settings when the
// dialog opens and written back only by "&Save"; folders and drop-down lists are edited in
// working copies, one per kind, so switching between kinds keeps the edits.
class OptionsWin : public BaseDlg
{
    Q_OBJECT
public:
    enum Page {
        PageDisplay, PageToolbar, PageFiles, PageGameList, PageTitle, PageGrouping, PageGameInfo,
        PageLists, PagePictures, PageSearch, PageScripting, PageExport, PageFolders, PageCount
    };

    explicit OptionsWin(QWidget *parent = nullptr);

    // Fills the toolbar page from `toolbar` (may be null), selects `page` and runs the dialog;
    // true when "&Save" closed it, and the toolbar's items then show as their rows say.
    bool Show(QToolBar *toolbar, int page = PageDisplay);

    void SelectPage(int page);
    int CurrentPage() const;
    // Writes every control into Settings; what "&Save" does before closing.
    void SaveToSettings();

protected:
    void LoadOptions() override;
    void SaveOptions() override;

private:
    QWidget *buildDisplay();
    QWidget *buildToolbar();
    QWidget *buildFiles();
    QWidget *buildGameList();
    QWidget *buildTitle();
    QWidget *buildGrouping();
    QWidget *buildGameInfo();
    QWidget *buildLists();
    QWidget *buildPictures();
    QWidget *buildSearch();
    QWidget *buildScripting();
    QWidget *buildExport();
    QWidget *buildFolders();

    void fillFromSettings();
    void fitToTexts();
    void fillToolbar(QToolBar *toolbar);
    void applyToolbar();
    void updateEnabled();
    void showFolderKind(int kind);
    void storeFolderKind();
    void showList(int index);
    void storeList();
    void selectSearch(int row);
    void moveSearch(int delta);

    QCheckBox *check(const char *name, const QString &caption);
    QWidget *colourButton(const char *name, int *value);

    MessageList *m_messages;
    QTreeWidget *m_categories;
    QStackedWidget *m_pages;

    // General display
    QComboBox *m_iconSet = nullptr;
    QComboBox *m_colorType = nullptr;
    QCheckBox *m_menuImages = nullptr, *m_officeXP = nullptr, *m_logo = nullptr, *m_softBorders = nullptr;
    std::array<QLineEdit *, 3> m_customNames{};
    std::array<QCheckBox *, 3> m_customVisible{};
    QCheckBox *m_hideCheats = nullptr;
    // Customize toolbar
    QTreeWidget *m_toolbarItems = nullptr;
    QToolBar *m_toolbar = nullptr;
    // Files
    QCheckBox *m_backup = nullptr, *m_autoLoad = nullptr, *m_autoLoadLast = nullptr, *m_history = nullptr;
    QSpinBox *m_recentFiles = nullptr;
    QSpinBox *m_undoLimit = nullptr;
    QLineEdit *m_autoLoadFile = nullptr, *m_historyFile = nullptr;
    QToolButton *m_autoLoadBrowse = nullptr, *m_historyBrowse = nullptr;
    // Game list
    QCheckBox *m_confirmDelete = nullptr, *m_confirmUndo = nullptr, *m_checkboxes = nullptr, *m_hotTrack = nullptr,
              *m_enhScrollbars = nullptr, *m_gameNumColumn = nullptr, *m_loanedGames = nullptr;
    int m_loanedColour = 0;
    QKeySequenceEdit *m_shortcutPrev = nullptr, *m_shortcutNext = nullptr;
    // Title formatting
    QComboBox *m_titleColumn = nullptr;
    QCheckBox *m_prefixesUse = nullptr;
    QPlainTextEdit *m_prefixes = nullptr;
    // Grouping
    QCheckBox *m_notAlone = nullptr, *m_groupUnique = nullptr, *m_groupEmpty = nullptr, *m_groupCount = nullptr,
              *m_groupExpand = nullptr, *m_groupLabelNumber = nullptr;
    QRadioButton *m_groupsAbove = nullptr, *m_groupsBelow = nullptr;
    // Game information
    int m_pictureBackground = 0;
    QCheckBox *m_fitPicture = nullptr, *m_showPicInfo = nullptr, *m_askNumber = nullptr, *m_addScript = nullptr,
              *m_firstAvailable = nullptr, *m_ratingTrunc = nullptr;
    // Drop-down lists
    QComboBox *m_comboSelect = nullptr;
    QPlainTextEdit *m_comboEdit = nullptr;
    QCheckBox *m_comboAutoAdd = nullptr, *m_comboSort = nullptr, *m_comboAutoComplete = nullptr, *m_comboCatalogValues = nullptr,
              *m_comboSameForAll = nullptr;
    std::array<PickList, PickListCount> m_lists;
    int m_listShown = -1;
    // Picture importation
    PictureSelectOptionsFrame *m_picGetInfo = nullptr, *m_picScripting = nullptr;
    QCheckBox *m_picNoAsk = nullptr, *m_picPrefix = nullptr;
    QRadioButton *m_namingOriginal = nullptr, *m_namingNum = nullptr, *m_namingTitle = nullptr;
    // Search on internet
    QTreeWidget *m_search = nullptr;
    QLineEdit *m_searchName = nullptr, *m_searchAddress = nullptr;
    QToolButton *m_searchDel = nullptr, *m_searchUp = nullptr, *m_searchDown = nullptr;
    // Scripting
    QCheckBox *m_unconfined = nullptr;
    QSpinBox *m_timeLimit = nullptr;
    QCheckBox *m_autorun = nullptr, *m_proxy = nullptr, *m_keepConnection = nullptr, *m_http10 = nullptr;
    QLineEdit *m_proxyServer = nullptr, *m_proxyUser = nullptr, *m_proxyPassword = nullptr;
    QSpinBox *m_proxyPort = nullptr;
    QString m_passwordShown;
    // Export
    QCheckBox *m_loadTemplate = nullptr, *m_lastFileName = nullptr, *m_openExported = nullptr, *m_addZeroes = nullptr,
              *m_copyPictures = nullptr, *m_copyPicturesNew = nullptr;
    QComboBox *m_lineBreaks = nullptr, *m_sqlDate = nullptr, *m_expFileStyle = nullptr, *m_expFileExt = nullptr;
    QLineEdit *m_picSizeW = nullptr, *m_picSizeH = nullptr;
    // Folders
    QComboBox *m_folderKind = nullptr;
    QRadioButton *m_folderDefault = nullptr, *m_folderRemember = nullptr, *m_folderSpecified = nullptr;
    QLineEdit *m_folderPath = nullptr;
    QToolButton *m_folderBrowse = nullptr;
    QCheckBox *m_folderSameForAll = nullptr;
    std::array<Folder, FolderCount> m_folders;
    int m_folderShown = -1;
};

// The Options command: runs the dialog on the main toolbar; true when saved.
bool ShowOptions(QToolBar *toolbar, QWidget *parent, int page = 0);

} // namespace vgc
