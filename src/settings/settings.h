#pragma once

#include "catalog/game.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace vgc {

class SecretStore;

// The remembered folder of one kind of file dialog.
class Folder
{
public:
    enum Kind : int { SystemChoice = 0, LastUsed = 1, Fixed = 2 };

    QString Path; // with a trailing separator when the program builds it
    int Type = LastUsed;

    // Path when it names an existing directory, else empty (the dialog then lets the system choose).
    QString GetPath() const;
    // Every dialog calls this with the folder of the file the user confirmed.
    void SetLastUsed(const QString &path);
    void SetType(int type, const QString &path);
};

enum FolderSlot : int {
    FolderCatalogs = 0,
    FolderPicture,
    FolderExport,
    FolderTemplates,
    FolderImport,
    FolderGraphic,
    FolderScripts,
    FolderCount
};

// The predefined values of one drop-down list of the game form and how the list behaves.
struct PickList
{
    QStringList Items;
    bool AutoAdd = false;
    bool Sorted = true;
    bool AutoComplete = false;
    bool UseCatalogValues = true;
};

inline constexpr int PickListCount = 8; // in the order of PickListFields (catalog/fields.h)

// Member names follow the keys of the preferences file; groups nest as its elements do, so
// `Options.GameList.TitleDisplay.TitleColumn` is the key TitleColumn of
// Settings/Options/GameList/TitleDisplay. Lists of strings are QStringList; name/value lists hold
// "name=value" strings.
struct WindowSize
{
    int WindowWidth = 0;
    int WindowHeight = 0;
};

struct MainKeys
{
    int WindowWidth, WindowHeight, WindowLeft, WindowTop, WindowState;
    bool Statusbar;
    int ListWidth;
    bool GridMode;
    int PicDockedHeight, Group;
    bool FindWholeField;
    int FindField, SortColumn;
    QString ColumnSettings;
    int PictureWinLeft, PictureWinTop;
    QStringList MRU;
};

struct SortKeys
{
    int Order;
    QStringList Fields;
};

struct ExportKeys
{
    int WindowWidth, WindowHeight, WindowState, Includegam, ImgFileName;
    struct
    {
        bool ExportBoth;
        QString LastTemplate, LastTemplate2;
        QStringList MRU;
    } HTML;
    struct
    {
        QString Delimiter, Bloc, Linebreaks;
        bool ColumnTitles;
        QStringList Fields;
    } CSV;
    struct
    {
        bool SQLUpdate, SQLDrop, SQLCreate;
        QString SQLTableName, SQLLinebreaks;
        QStringList Fields;
    } SQL;
    struct
    {
        bool XMLPicNamOriginal, XMLPicNamNum, XMLPicNamTitle, XMLPicNamPrefix;
    } XML;
    SortKeys Sort;
};

struct ImportKeys
{
    int WindowWidth, WindowHeight, WindowState;
    bool AllowDup, AutoAssign;
    int PicImport;
    struct
    {
        QString Delim, Quote;
        bool FirstLineHeaders;
        QString Linebreaks;
        QStringList Fields;
        QStringList Layouts; // "L<key hash>=field|field|...", the newest first
    } CSV;
    struct
    {
        QString From, Where;
    } Query;
    QStringList LastFiles; // "kind=file name"
    int Duplicates;        // games of a library import the catalog holds already: 0 add, 1 skip, 2 update
    struct
    {
        QString SteamID; // the account of the owned games (its Web API key lives in the keyring)
        bool Owned, PlayTime;
    } Steam;
};

struct PrintKeys
{
    int WindowWidth, WindowHeight, WindowState, Includegam, ReportsListWidth;
    SortKeys Sort;
};

struct ScriptsKeys
{
    int WindowWidth, WindowHeight, WindowState;
    QString ScriptRemember1, ScriptRemember2;
    int Includegam;
    QString LangFilterExcl;
    int ListViewStyle;
    bool ShowResGetInfo, ShowResScripting, CloseWinGetInfo, CloseWinScripting, AllowClearGetInfo, AllowClearScripting;
    bool WithoutPicture; // only the chosen games that have no picture
    QStringList MRU;
    WindowSize Properties, Results, PickList, PickTree;
};

struct LoanKeys
{
    int WindowWidth, WindowHeight, WindowState, GamesHeight, GamesColWidth, GamesSort, NamesWidth, NamesSort, LentSort;
    bool IncludeSameNum, IncludeSameLabel;
};

struct StatisticsKeys
{
    int WindowWidth, WindowHeight, WindowState;
    bool EmptyMonths, Legend, Labels, GroupValues, Orientation;
    int Includegam;
};

struct RenumberKeys
{
    int SortOrder;
    QStringList Fields;
};

struct OptionsKeys
{
    int WindowWidth, WindowHeight;
    struct
    {
        bool ImagesInMenu, OfficeXP;
        QString IconSet;
        int ColorType;
        bool Logo, SoftBorders;
        QString Customize1Name, Customize2Name, Customize3Name;
        bool Customize1Visible, Customize2Visible, Customize3Visible, Customize4Visible;
    } Display;
    struct
    {
        bool Backup;
        int RecentFiles;
        struct
        {
            bool Enabled;
            QString File;
            bool Last;
        } AutoLoad;
        struct
        {
            bool Enabled;
            QString File;
        } History;
    } Files;
    struct
    {
        bool ConfirmDelete, ConfirmUndo, Checkboxes, HotTrack, EnhancedScrollbars, GameNumColumn, LoanedGames;
        int LoanedGamesColor, ShortcutPrev, ShortcutNext;
        int UndoLimit; // steps kept in the undo history, 0 for all
        bool GroupNotAlone, GroupCount, GroupExpand, GroupsAbove, GroupLabelNumber, GroupUnique, GroupEmpty;
        struct
        {
            int TitleColumn;
            struct
            {
                bool Use;
                QStringList Items;
            } Prefixes;
        } TitleDisplay;
    } GameList;
    struct
    {
        bool AskNumber, FirstAvailable, AddScript, AddFiles, RatingTrunc;
        struct
        {
            int Background;
            bool FitWindow, PictureInfo;
        } Picture;
        WindowSize DefaultGame;
        struct
        {
            int GetInfoMethod, ScriptingMethod, Naming;
            bool CatalogPrefix;
        } PicImport;
        QStringList Search; // "name=address"
        struct
        {
            bool SameForAll;
        } Lists;
    } GameInfo;
    struct
    {
        bool Autorun;
        // Scripts' file routines reach every folder, not only their own (never the catalog,
        // its backup or the preferences).
        bool Unconfined;
        int TimeLimit; // seconds a script may spend on one game; 0: no limit
        struct
        {
            bool Use;
            QString Server;
            int Port;
            QString Username;
            bool KeepConnection, HTTP10;
        } Proxy; // the password is kept apart: Settings::proxyPassword()
        struct
        {
            QString AccessKeyId, SigningKey;
            QStringList AssociateTags; // "tld=tag"
        } Product; // seeded from default.xml; see scripting/productrequest.h
    } Scripting;
    struct
    {
        bool LoadTemplate;
        QString LineBreak;
        int ForcePicSizeW, ForcePicSizeH;
        QString SQLDate;
        bool RememberLastFile;
        QString LastFile;
        bool OpenExportedFile;
        int ExpFileStyle;
        QString ExpFileExt;
        bool AddZeroes, CopyPictures, CopyPicturesNew;
    } Export;
    struct
    {
        bool SameForAll;
    } Folders;
    struct
    {
        QString File; // without folder and extension; "?" not chosen yet, empty built-in English
    } Language;
};

// A stored boolean: a number (0 false, anything else true) or "True"/"False"; `def` when empty.
bool StoredBool(const QString &stored, bool def);

// Every preference of the program, read once at start-up and written once when the main window
// closes. Windows read their keys when they open and put them back when they close.
class Settings
{
public:
    // Without a store the system keyring is used (memory for the run where none runs).
    explicit Settings(std::unique_ptr<SecretStore> secrets = nullptr);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Reads the command-line switches in `args` (without the program's own path), chooses the
    // file, seeds it from default.xml when missing and reads every key. Never fails: problems
    // leave the defaults in place. A damaged file is set aside (see loadProblem).
    void Load(const QStringList &args = {});
    // Load and Save touch no file: no seeding, no setting a damaged file aside, no writing
    // (a dry run, which writes nothing at all).
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Writes the whole file in one step; false when it could not be written.
    bool Save();

    // Puts every key back to its default and forgets the document.
    void Reset();

    // Not empty when Load met a preferences file it could not use; the text says what happened
    // and is meant to be shown to the user once.
    const QString &loadProblem() const { return m_loadProblem; }

    // Full path of the preferences file in use.
    QString FilePath() const;
    QString PreferencesFileName = QStringLiteral("prefs.xml");
    // The translator reports assignment failures when the switch "/tr_show_errors" was given.
    bool TranslatorShowErrors = false;

    // The root's Version as read; after Load it is the program's version.
    QString Version;

    // ProgramFolder/Languages/<File>.lng, or empty when no language file is chosen. A name that
    // would lead outside the Languages folder gives empty text too.
    QString LanguageFilePath() const;

    // The proxy password lives in the keyring (or, without one, in memory for the run).
    QString proxyPassword();
    void setProxyPassword(const QString &password);
    // False when the password lasts only for this run.
    bool proxyPasswordPersistent() const;
    // The keyring (or memory for the run) that holds the proxy password and the keys of scripts
    // and web services.
    SecretStore &secrets() { return *m_secrets; }

    // Where a window left its tool bars and panels: one element per bar under the window's
    // Toolbars element, its attributes as the window gives them, and the buttons it shows.
    struct StoredBar
    {
        QString name;
        QList<std::pair<QString, QString>> attributes;
        QList<std::pair<QString, bool>> buttons; // name, visible
        QString attribute(const QString &name) const;
    };
    enum class ToolbarWindow { Main, Scripts };
    QList<StoredBar> toolbars(ToolbarWindow window) const;
    void setToolbars(ToolbarWindow window, const QList<StoredBar> &bars);

    // The catalog library reads a few options from its own object; call after changing them.
    void applyCatalogOptions() const;

    PickList &pickList(int field); // by FieldId; `field` must have a list (see PickListName)

    MainKeys Main;
    // False until a preferences file with the main window's layout was read: the first start.
    bool MainLayoutStored = false;
    ExportKeys Export;
    ImportKeys Import;
    PrintKeys Print;
    ScriptsKeys Scripts;
    LoanKeys Loan;
    WindowSize Properties;
    StatisticsKeys Statistics;
    RenumberKeys Renumber;
    OptionsKeys Options;
    Folder Folders[FolderCount];
    PickList Lists[PickListCount]; // in the order of PickListFields
    Game DefaultGame;              // the values a new game receives

private:
    template <class V>
    void visit(V &v);
    void readDocument(const QString &path);
    void loadKeys();

    std::unique_ptr<pugi::xml_document> m_doc;
    std::unique_ptr<SecretStore> m_secrets;
    QString m_encoding; // of the file's declaration; written back as read
    QString m_loadProblem;
    bool m_saveBlocked = false;
    bool m_readOnly = false;
    QString m_password;
    bool m_passwordRead = false;
    QString m_legacyPassword; // scrambled value kept in the file while the keyring is out of reach
};

// What a window stores when it closes: normal stores state 1 and its size; maximized stores 2 and
// keeps the size stored before; minimized keeps everything, except for the main window, which
// stores 0.
enum class WindowShow { Normal, Maximized, Minimized };
void StoreWindowState(WindowShow shown, int width, int height, int &WindowState, int &WindowWidth, int &WindowHeight,
                      bool mainWindow = false);

// The reversible scrambling of the proxy password in older preferences files: each byte becomes
// two letters "A".."P" and "a".."p".
QString ScramblePassword(const QByteArray &password);
QByteArray UnscramblePassword(const QString &scrambled);

// The one Settings object of the program.
Settings &settings();

} // namespace vgc
