/*
 * Keeps the program's preferences in one XML document that lives between loading and saving, so
 * elements this code does not read are written back unchanged. Settings::visit walks the whole key
 * tree, and each visitor gives it a meaning. DefaultVisitor fills in the defaults, LoadVisitor
 * reads the fields and adds missing elements, and SaveVisitor writes the fields back. Load resets
 * the settings, reads or seeds the file, then loads the keys; Save refuses when that reading had
 * to be blocked or the run is read-only. The proxy password goes to a SecretStore; only a
 * scrambled password that cannot move there stays in the file.
 */
#include "settings/settings.h"

#include "catalog/appinfo.h"
#include "catalog/bytetext.h"
#include "catalog/catalogfile.h"
#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "catalog/fileutil.h"
#include "catalog/logging.h"
#include "catalog/textutil.h"
#include "catalog/xmlcatalog.h"
#include "catalog/xmlutil.h"
#include "settings/datafolder.h"
#include "settings/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <functional>
#include <vector>

namespace vgc {

namespace {

// A parsed file with any other root element is rejected as not a preferences file; an empty
// document gets this root on load and save.
const char *const kRootName = "VelmarisZizeDidorov";
// Entry i names the element of Folders[i]. The order must match the folder index constants that
// LoadVisitor::folders compares with (FolderTemplates, FolderScripts, FolderGraphic), and there
// must be FolderCount names.
const char *const kFolderNames[FolderCount] = {"Catalogs", "Picture", "Export", "Templates", "Import", "Graphic", "Scripts"};

// Both the migration in loadKeys and proxyPassword/setProxyPassword use this key, so they reach
// the same entry.
QString proxyPasswordKey()
{
    return QStringLiteral("Options/Scripting/Proxy.Password");
}

// Returns the first child of that name and appends one only when none exists, so repeated visits
// never duplicate an element.
pugi::xml_node childOrNew(pugi::xml_node parent, const char *name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

// Takes the first child until none is left; text and comment children go too, not only elements.
void removeChildren(pugi::xml_node node)
{
    while (pugi::xml_node c = node.first_child())
        node.remove_child(c);
}

void removeAttributes(pugi::xml_node node)
{
    while (pugi::xml_attribute a = node.first_attribute())
        node.remove_attribute(a);
}

// Preference texts are stored as they are (no line-break encoding), empty ones too, but without
// the control characters XML cannot hold: written as references they would make the whole file
// unreadable at the next start.
void SetAttrText(pugi::xml_node node, const char *name, const QString &value)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(WithoutStrayControls(value).toUtf8().constData());
}

// Accepts an ASCII letter or underscore first, then letters, digits, dots, underscores and
// hyphens. "Layout 1" (space) and "1st" (digit first) fail.
bool isXmlName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9._-]*$"));
    return re.match(name).hasMatch();
}

// Puts every key to its default.
struct DefaultVisitor
{
    Settings &s;

    // DefaultVisitor never touches the document: sections just run their body, keep and password
    // do nothing, and lists are emptied.
    void in(const char *, const std::function<void()> &body) { body(); }
    void keep(const char *) {}
    void integer(const char *, int &value, int def) { value = def; }
    void positive(const char *, int &value, int def) { value = def; }
    void boolean(const char *, bool &value, bool def) { value = def; }
    void text(const char *, QString &value, const QString &def) { value = def; }
    void iconSet(const char *, QString &value, const QString &def) { value = def; }
    void list(const char *, QStringList &items, const char *, const char *) { items.clear(); }
    void items(QStringList &items, const char *, const char *) { items.clear(); }
    void nameValues(const char *, QStringList &entries, const char *) { entries.clear(); }
    void password(const char *) {}
    // The default game gets its fields' initial values, whatever the file held before.
    void defaultGame(Game &game) { game.InitFields(); }
    void folders(Folder *folderSlots)
    {
        // Every slot goes back to a default-constructed Folder.
        for (int i = 0; i < FolderCount; ++i)
            folderSlots[i] = Folder();
    }
};

// Reads every key from the document; missing elements are added so that the document holds the
// whole tree afterwards.
struct LoadVisitor
{
    // stack is the element path from the root, and cur() is its top. loadKeys puts the root there
    // first, since cur() on an empty stack is undefined.
    Settings &s;
    std::vector<pugi::xml_node> stack;
    // Set by loadKeys; password() calls it only for a non-empty stored value.
    std::function<void(const QString &)> onPassword;

    pugi::xml_node cur() const { return stack.back(); }

    void in(const char *name, const std::function<void()> &body)
    {
        // childOrNew adds a missing section, which is how the loaded document ends up with the
        // whole key tree.
        stack.push_back(childOrNew(cur(), name));
        body();
        stack.pop_back();
    }
    void keep(const char *name) { childOrNew(cur(), name); }

    void integer(const char *name, int &value, int def)
    {
        bool ok = false;
        // Example: " 12 " gives 12; a missing attribute or "abc" gives the default.
        const int v = QString::fromUtf8(cur().attribute(name).value()).trimmed().toInt(&ok);
        value = ok ? v : def;
    }
    void positive(const char *name, int &value, int def)
    {
        integer(name, value, def);
        // Zero or negative sizes fall back to the default: ListWidth "0" becomes 200.
        if (value < 1)
            value = def;
    }
    void boolean(const char *name, bool &value, bool def)
    {
        value = StoredBool(QString::fromUtf8(cur().attribute(name).value()), def);
    }
    void text(const char *name, QString &value, const QString &def)
    {
        const pugi::xml_attribute a = cur().attribute(name);
        // Only a missing attribute gives the default; a present but empty one gives an empty text.
        value = a ? QString::fromUtf8(a.value()) : def;
    }
    // An empty icon set in files of versions before 3.5 means the old default set.
    void iconSet(const char *name, QString &value, const QString &def)
    {
        text(name, value, def);
        // Acts only when the attribute exists and is empty; a missing attribute has already taken
        // the default.
        if (!cur().attribute(name) || !value.isEmpty())
            return;
        bool ok = false;
        // Example: Version "3.4.1" gives "3.4", then "34", so 34 < 35 and the set becomes
        // "Varudu". An unparsable Version counts as 35 and keeps the empty value. This relies on
        // loadKeys setting Version from the file's root before visiting.
        int version = QString(s.Version.left(3)).remove(u'.').toInt(&ok);
        if (!ok)
            version = 35;
        if (version < 35)
            value = QStringLiteral("Varudu");
    }
    void items(QStringList &items, const char *, const char *attr)
    {
        // The element name is not checked: every element child is read through attr, and a child
        // without that attribute gives an empty item.
        items.clear();
        for (pugi::xml_node c = cur().first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                items.append(QString::fromUtf8(c.attribute(attr).value()));
    }
    void list(const char *name, QStringList &list, const char *elem, const char *attr)
    {
        in(name, [&] { items(list, elem, attr); });
    }
    void nameValues(const char *name, QStringList &entries, const char *attr)
    {
        entries.clear();
        in(name, [&] {
            // Example: <Semicolon Fields="A;B"/> gives the entry "Semicolon=A;B".
            for (pugi::xml_node c = cur().first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                    entries.append(QString::fromUtf8(c.name()) + u'=' + QString::fromUtf8(c.attribute(attr).value()));
        });
    }
    void password(const char *name)
    {
        const QString stored = QString::fromUtf8(cur().attribute(name).value());
        if (!stored.isEmpty() && onPassword)
            onPassword(stored);
    }
    void defaultGame(Game &game)
    {
        // Fields that Values does not mention keep their initial values; with no Values element
        // the default game stays at its initial values.
        game.InitFields();
        if (const pugi::xml_node values = cur().child("Values"))
            LoadGameFromXml(game, values);
    }
    void folders(Folder *folderSlots)
    {
        for (int i = 0; i < FolderCount; ++i) {
            Folder &f = folderSlots[i];
            f = Folder();
            // A slot without an element keeps the default Folder. An element without a Type
            // attribute counts as LastUsed.
            if (const pugi::xml_node e = cur().child(kFolderNames[i])) {
                stack.push_back(e);
                integer("Type", f.Type, Folder::LastUsed);
                text("Path", f.Path, QString());
                stack.pop_back();
            }
            // A remembered folder that has gone falls back to the program's own subfolder.
            if (f.Type != Folder::SystemChoice && f.GetPath().isEmpty()) {
                // SetLastUsed changes only a LastUsed folder, so a Fixed folder whose directory is
                // gone keeps its path. Example: a LastUsed Catalogs slot whose directory was
                // deleted becomes the program folder plus "Catalogs/", and Graphic becomes the
                // program folder itself.
                f.SetLastUsed(ProgramFolder());
                const char *sub = i == FolderTemplates ? "Templates/"
                    : i == FolderScripts               ? "Scripts/"
                    : i == FolderGraphic               ? ""
                                                       : "Catalogs/";
                if (*sub)
                    f.SetLastUsed(f.GetPath() + QLatin1String(sub));
            }
        }
    }
};

// Writes every key. Known elements lose their attributes before their keys are written; their
// children stay, so elements this program does not read survive.
struct SaveVisitor
{
    Settings &s;
    std::vector<pugi::xml_node> stack;
    // Filled from m_legacyPassword when Save builds the visitor; empty unless migrating the
    // password to the store failed.
    QString legacyPassword;

    pugi::xml_node cur() const { return stack.back(); }
    void set(const char *name, const QString &value) { SetAttrText(cur(), name, value); }

    void in(const char *name, const std::function<void()> &body)
    {
        pugi::xml_node e = childOrNew(cur(), name);
        // Clearing attributes drops keys this code no longer writes, while child elements,
        // including unknown ones, stay.
        removeAttributes(e);
        stack.push_back(e);
        body();
        stack.pop_back();
    }
    void keep(const char *name) { childOrNew(cur(), name); }
    void integer(const char *name, int &value, int) { set(name, QString::number(value)); }
    // The value is written as it is; a value below 1 comes back as the default at the next load.
    void positive(const char *name, int &value, int def) { integer(name, value, def); }
    // "-1" and "0" are both read back by StoredBool.
    void boolean(const char *name, bool &value, bool) { set(name, value ? QStringLiteral("-1") : QStringLiteral("0")); }
    void text(const char *name, QString &value, const QString &) { set(name, value); }
    void iconSet(const char *name, QString &value, const QString &def) { text(name, value, def); }
    void items(QStringList &items, const char *elem, const char *attr)
    {
        // Unlike in(), this replaces every child of the current element, so unknown children of
        // list elements do not survive.
        removeChildren(cur());
        for (const QString &item : std::as_const(items)) {
            pugi::xml_node c = cur().append_child(elem);
            SetAttrText(c, attr, item);
        }
    }
    void list(const char *name, QStringList &list, const char *elem, const char *attr)
    {
        in(name, [&] { items(list, elem, attr); });
    }
    void nameValues(const char *name, QStringList &entries, const char *attr)
    {
        in(name, [&] {
            removeChildren(cur());
            for (const QString &entry : std::as_const(entries)) {
                const auto [key, value] = SplitAt(entry, QStringLiteral("="), true);
                // The name becomes an element name; one that XML cannot hold would spoil the file.
                if (!isXmlName(key))
                    continue;
                // Entries whose name is not a valid XML name, such as "My layout=...", are left
                // out of the file but stay in the list for this run.
                pugi::xml_node c = cur().append_child(key.toUtf8().constData());
                SetAttrText(c, attr, value);
            }
        });
    }
    void password(const char *name)
    {
        // in() has already removed the Proxy attributes, so without a legacy password the Password
        // attribute disappears from the file.
        if (!legacyPassword.isEmpty())
            set(name, legacyPassword);
    }
    void defaultGame(Game &game)
    {
        // Only Values' attributes are cleared before SaveGameToXml writes the game; its children
        // stay.
        pugi::xml_node values = childOrNew(cur(), "Values");
        removeAttributes(values);
        SaveGameToXml(values, game);
    }
    void folders(Folder *folderSlots)
    {
        // All FolderCount folder elements are rewritten, with Type as a number and Path even when
        // it is empty.
        removeChildren(cur());
        for (int i = 0; i < FolderCount; ++i) {
            pugi::xml_node e = cur().append_child(kFolderNames[i]);
            SetAttrText(e, "Type", QString::number(folderSlots[i].Type));
            SetAttrText(e, "Path", folderSlots[i].Path);
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

QString Folder::GetPath() const
{
    // Empty when no path is set or the path is not an existing directory, so callers fall back to
    // their own choice.
    return !Path.isEmpty() && QFileInfo(Path).isDir() ? Path : QString();
}

void Folder::SetLastUsed(const QString &path)
{
    // Only a LastUsed folder follows the last used path; Fixed and SystemChoice ignore it.
    if (Type == LastUsed)
        Path = path;
}

void Folder::SetType(int type, const QString &path)
{
    // Switching to LastUsed keeps the current path until the next SetLastUsed.
    Type = type;
    if (type == SystemChoice)
        Path.clear();
    else if (type == Fixed)
        Path = path;
}

// ---------------------------------------------------------------------------------------------

Settings::Settings(std::unique_ptr<SecretStore> secrets)
    : m_doc(std::make_unique<pugi::xml_document>())
    , m_secrets(secrets ? std::move(secrets) : MakeSystemSecretStore())
{
    // Fields hold the defaults from the start, so code that runs before Load sees sensible values.
    // A null store means the system keyring store.
    Reset();
}

Settings::~Settings() = default;

// The key tree, in file order. Each visitor gives the calls their meaning: put defaults, read, write.
template <class V>
void Settings::visit(V &v)
{
    // Keys are visited in this order, and a default may use a field set earlier in the same visit
    // (GamesColWidth below).
    v.in("Settings", [&] {
        v.in("Main", [&] {
            MainKeys &k = Main;
            v.integer("WindowWidth", k.WindowWidth, 740);
            v.integer("WindowHeight", k.WindowHeight, 540);
            v.integer("WindowLeft", k.WindowLeft, 20);
            v.integer("WindowTop", k.WindowTop, 20);
            v.integer("WindowState", k.WindowState, 2);
            v.boolean("Statusbar", k.Statusbar, true);
            v.positive("ListWidth", k.ListWidth, 200);
            v.boolean("GridMode", k.GridMode, false);
            v.integer("PicDockedHeight", k.PicDockedHeight, 180);
            v.integer("Group", k.Group, -1);
            v.boolean("FindWholeField", k.FindWholeField, false);
            v.integer("FindField", k.FindField, -1);
            v.integer("SortColumn", k.SortColumn, 0);
            v.text("ColumnSettings", k.ColumnSettings, QString());
            v.integer("PictureWinLeft", k.PictureWinLeft, 100);
            v.integer("PictureWinTop", k.PictureWinTop, 100);
            v.list("MRU", k.MRU, "File", "Name");
            // Only ensures the element exists; no visitor clears it, so the toolbar layout kept by
            // setToolbars survives load and save.
            v.keep("Toolbars");
        });
        v.in("Export", [&] {
            ExportKeys &k = Export;
            v.integer("WindowWidth", k.WindowWidth, 675);
            v.integer("WindowHeight", k.WindowHeight, 510);
            v.integer("WindowState", k.WindowState, 1);
            v.integer("Includegam", k.Includegam, 0);
            v.integer("ImgFileName", k.ImgFileName, 0);
            v.in("HTML", [&] {
                v.boolean("ExportBoth", k.HTML.ExportBoth, true);
                v.text("LastTemplate", k.HTML.LastTemplate, ProgramFolder() + QLatin1String("Templates/template.html"));
                v.text("LastTemplate2", k.HTML.LastTemplate2, QString());
                v.list("MRU", k.HTML.MRU, "File", "Name");
            });
            v.in("CSV", [&] {
                v.text("Delimiter", k.CSV.Delimiter, QStringLiteral(","));
                v.text("Bloc", k.CSV.Bloc, QStringLiteral("\""));
                v.text("Linebreaks", k.CSV.Linebreaks, QStringLiteral(" "));
                v.boolean("ColumnTitles", k.CSV.ColumnTitles, false);
                v.list("Fields", k.CSV.Fields, "Field", "Name");
            });
            v.in("SQL", [&] {
                v.boolean("SQLUpdate", k.SQL.SQLUpdate, false);
                v.boolean("SQLDrop", k.SQL.SQLDrop, true);
                v.boolean("SQLCreate", k.SQL.SQLCreate, true);
                v.text("SQLTableName", k.SQL.SQLTableName, QStringLiteral("games"));
                v.text("SQLLinebreaks", k.SQL.SQLLinebreaks, QStringLiteral("\\n"));
                v.list("Fields", k.SQL.Fields, "Field", "Name");
            });
            v.in("XML", [&] {
                v.boolean("XMLPicNamOriginal", k.XML.XMLPicNamOriginal, true);
                v.boolean("XMLPicNamNum", k.XML.XMLPicNamNum, false);
                v.boolean("XMLPicNamTitle", k.XML.XMLPicNamTitle, false);
                v.boolean("XMLPicNamPrefix", k.XML.XMLPicNamPrefix, false);
            });
            v.in("Sort", [&] {
                v.integer("Order", k.Sort.Order, 0);
                v.list("Fields", k.Sort.Fields, "Field", "Name");
            });
        });
        v.in("Import", [&] {
            ImportKeys &k = Import;
            v.integer("WindowWidth", k.WindowWidth, 780);
            v.integer("WindowHeight", k.WindowHeight, 520);
            v.integer("WindowState", k.WindowState, 1);
            v.boolean("AllowDup", k.AllowDup, true);
            v.boolean("AutoAssign", k.AutoAssign, true);
            v.integer("PicImport", k.PicImport, 0);
            v.in("CSV", [&] {
                v.text("Delim", k.CSV.Delim, QStringLiteral("[tab]"));
                v.text("Quote", k.CSV.Quote, QString());
                v.boolean("FirstLineHeaders", k.CSV.FirstLineHeaders, false);
                v.text("Linebreaks", k.CSV.Linebreaks, QString());
                v.list("Fields", k.CSV.Fields, "Field", "Name");
                v.nameValues("Layouts", k.CSV.Layouts, "Fields");
            });
            v.in("Query", [&] {
                v.text("From", k.Query.From, QString());
                v.text("Where", k.Query.Where, QString());
            });
            v.nameValues("LastFiles", k.LastFiles, "FileName");
            v.integer("Duplicates", k.Duplicates, 1);
            v.in("Steam", [&] {
                v.text("SteamID", k.Steam.SteamID, QString());
                v.boolean("Owned", k.Steam.Owned, false);
                v.boolean("PlayTime", k.Steam.PlayTime, true);
            });
        });
        v.in("Print", [&] {
            PrintKeys &k = Print;
            v.integer("WindowWidth", k.WindowWidth, 750);
            v.integer("WindowHeight", k.WindowHeight, 480);
            v.integer("WindowState", k.WindowState, 1);
            v.integer("Includegam", k.Includegam, 0);
            v.positive("ReportsListWidth", k.ReportsListWidth, 175);
            v.in("Sort", [&] {
                v.integer("Order", k.Sort.Order, 0);
                v.list("Fields", k.Sort.Fields, "Field", "Name");
            });
        });
        v.in("Scripts", [&] {
            ScriptsKeys &k = Scripts;
            v.integer("WindowWidth", k.WindowWidth, 580);
            v.integer("WindowHeight", k.WindowHeight, 430);
            v.integer("WindowState", k.WindowState, 1);
            v.text("ScriptRemember1", k.ScriptRemember1, QString());
            v.text("ScriptRemember2", k.ScriptRemember2, QString());
            // Scripting starts as safely as getting information: the selected games, reviewed.
            v.integer("Includegam", k.Includegam, 1);
            v.text("LangFilterExcl", k.LangFilterExcl, QString());
            v.integer("ListViewStyle", k.ListViewStyle, 2);
            v.boolean("ShowResGetInfo", k.ShowResGetInfo, true);
            v.boolean("ShowResScripting", k.ShowResScripting, true);
            v.boolean("CloseWinGetInfo", k.CloseWinGetInfo, true);
            v.boolean("CloseWinScripting", k.CloseWinScripting, false);
            v.boolean("AllowClearGetInfo", k.AllowClearGetInfo, false);
            v.boolean("AllowClearScripting", k.AllowClearScripting, false);
            v.boolean("WithoutPicture", k.WithoutPicture, false);
            v.list("MRU", k.MRU, "File", "Name");
            const auto size = [&](const char *name, WindowSize &w, int width, int height) {
                v.in(name, [&] {
                    v.integer("WindowWidth", w.WindowWidth, width);
                    v.integer("WindowHeight", w.WindowHeight, height);
                });
            };
            size("Properties", k.Properties, 500, 450);
            size("Results", k.Results, 690, 550);
            size("PickList", k.PickList, 500, 440);
            size("PickTree", k.PickTree, 450, 440);
            v.keep("Toolbars");
        });
        v.in("Loan", [&] {
            LoanKeys &k = Loan;
            v.integer("WindowWidth", k.WindowWidth, 650);
            v.integer("WindowHeight", k.WindowHeight, 550);
            v.integer("WindowState", k.WindowState, 1);
            v.positive("GamesHeight", k.GamesHeight, 175);
            // Example: by default WindowWidth is 650, giving 216; after loading a width of 900
            // from the file, the default becomes 300.
            v.integer("GamesColWidth", k.GamesColWidth, k.WindowWidth / 3);
            v.integer("GamesSort", k.GamesSort, 0);
            v.positive("NamesWidth", k.NamesWidth, 210);
            v.integer("NamesSort", k.NamesSort, 0);
            v.integer("LentSort", k.LentSort, 0);
            v.boolean("IncludeSameNum", k.IncludeSameNum, false);
            v.boolean("IncludeSameLabel", k.IncludeSameLabel, false);
        });
        v.in("Properties", [&] {
            v.integer("WindowWidth", Properties.WindowWidth, 400);
            v.integer("WindowHeight", Properties.WindowHeight, 350);
        });
        v.in("Statistics", [&] {
            StatisticsKeys &k = Statistics;
            v.integer("WindowWidth", k.WindowWidth, 750);
            v.integer("WindowHeight", k.WindowHeight, 550);
            v.integer("WindowState", k.WindowState, 1);
            v.boolean("EmptyMonths", k.EmptyMonths, false);
            v.boolean("Legend", k.Legend, true);
            v.boolean("Labels", k.Labels, false);
            v.boolean("GroupValues", k.GroupValues, false);
            v.boolean("Orientation", k.Orientation, false);
            v.integer("Includegam", k.Includegam, 0);
        });
        v.in("Renumber", [&] {
            v.integer("SortOrder", Renumber.SortOrder, 0);
            v.list("Fields", Renumber.Fields, "Field", "Name");
        });
        v.in("Options", [&] {
            OptionsKeys &k = Options;
            v.integer("WindowWidth", k.WindowWidth, 650);
            v.integer("WindowHeight", k.WindowHeight, 500);
            v.in("Display", [&] {
                auto &d = k.Display;
                v.boolean("ImagesInMenu", d.ImagesInMenu, true);
                v.boolean("OfficeXP", d.OfficeXP, false);
                v.iconSet("IconSet", d.IconSet, QStringLiteral("Windows XP"));
                v.integer("ColorType", d.ColorType, 0);
                v.boolean("Logo", d.Logo, true);
                v.boolean("SoftBorders", d.SoftBorders, false);
                v.text("Customize1Name", d.Customize1Name, QString());
                v.text("Customize2Name", d.Customize2Name, QString());
                v.text("Customize3Name", d.Customize3Name, QString());
                v.boolean("Customize1Visible", d.Customize1Visible, true);
                v.boolean("Customize2Visible", d.Customize2Visible, true);
                v.boolean("Customize3Visible", d.Customize3Visible, true);
                v.boolean("Customize4Visible", d.Customize4Visible, false);
            });
            v.in("Files", [&] {
                auto &f = k.Files;
                v.boolean("Backup", f.Backup, true);
                v.integer("RecentFiles", f.RecentFiles, 5);
                v.in("AutoLoad", [&] {
                    v.boolean("Enabled", f.AutoLoad.Enabled, false);
                    v.text("File", f.AutoLoad.File, QString());
                    v.boolean("Last", f.AutoLoad.Last, false);
                });
                v.in("History", [&] {
                    v.boolean("Enabled", f.History.Enabled, true);
                    v.text("File", f.History.File, QStringLiteral("Loans history.csv"));
                });
            });
            v.in("GameList", [&] {
                auto &g = k.GameList;
                v.boolean("ConfirmDelete", g.ConfirmDelete, true);
                v.boolean("ConfirmUndo", g.ConfirmUndo, true);
                v.boolean("Checkboxes", g.Checkboxes, true);
                v.boolean("HotTrack", g.HotTrack, false);
                v.boolean("EnhancedScrollbars", g.EnhancedScrollbars, false);
                v.boolean("GameNumColumn", g.GameNumColumn, true);
                v.boolean("LoanedGames", g.LoanedGames, true);
                v.integer("LoanedGamesColor", g.LoanedGamesColor, 255);
                v.integer("ShortcutPrev", g.ShortcutPrev, 16417);
                v.integer("ShortcutNext", g.ShortcutNext, 16418);
                v.integer("UndoLimit", g.UndoLimit, 100);
                v.boolean("GroupNotAlone", g.GroupNotAlone, false);
                v.boolean("GroupCount", g.GroupCount, true);
                v.boolean("GroupExpand", g.GroupExpand, false);
                v.boolean("GroupsAbove", g.GroupsAbove, true);
                v.boolean("GroupLabelNumber", g.GroupLabelNumber, false);
                v.boolean("GroupUnique", g.GroupUnique, true);
                v.boolean("GroupEmpty", g.GroupEmpty, true);
                v.in("TitleDisplay", [&] {
                    v.integer("TitleColumn", g.TitleDisplay.TitleColumn, 2);
                    v.in("Prefixes", [&] {
                        v.boolean("Use", g.TitleDisplay.Prefixes.Use, false);
                        v.items(g.TitleDisplay.Prefixes.Items, "Item", "Text");
                    });
                });
            });
            v.in("GameInfo", [&] {
                auto &g = k.GameInfo;
                v.boolean("AskNumber", g.AskNumber, true);
                v.boolean("FirstAvailable", g.FirstAvailable, false);
                v.boolean("AddScript", g.AddScript, false);
                v.boolean("AddFiles", g.AddFiles, false);
                v.boolean("RatingTrunc", g.RatingTrunc, false);
                v.in("Picture", [&] {
                    v.integer("Background", g.Picture.Background, 536870912);
                    v.boolean("FitWindow", g.Picture.FitWindow, true);
                    v.boolean("PictureInfo", g.Picture.PictureInfo, false);
                });
                v.in("DefaultGame", [&] {
                    v.integer("WindowWidth", g.DefaultGame.WindowWidth, 570);
                    v.integer("WindowHeight", g.DefaultGame.WindowHeight, 560);
                    v.defaultGame(DefaultGame);
                });
                v.in("PicImport", [&] {
                    v.integer("GetInfoMethod", g.PicImport.GetInfoMethod, 0);
                    v.integer("ScriptingMethod", g.PicImport.ScriptingMethod, 1);
                    v.integer("Naming", g.PicImport.Naming, 0);
                    v.boolean("CatalogPrefix", g.PicImport.CatalogPrefix, true);
                });
                v.list("Search", g.Search, "Site", "Address");
                v.in("Lists", [&] {
                    v.boolean("SameForAll", g.Lists.SameForAll, false);
                    for (int i = 0; i < PickListCount; ++i) {
                        PickList &l = Lists[i];
                        // The temporary QByteArray lives until the end of this full expression, so
                        // the name pointer stays valid for the whole in() call.
                        v.in(PickListName(PickListFields[i]).toLatin1().constData(), [&] {
                            v.boolean("AutoAdd", l.AutoAdd, false);
                            v.boolean("Sorted", l.Sorted, true);
                            v.boolean("AutoComplete", l.AutoComplete, false);
                            v.boolean("UseCatalogValues", l.UseCatalogValues, true);
                            v.items(l.Items, "Item", "Text");
                        });
                    }
                });
            });
            v.in("Scripting", [&] {
                auto &s = k.Scripting;
                v.boolean("Autorun", s.Autorun, false);
                v.boolean("Unconfined", s.Unconfined, false);
                v.integer("TimeLimit", s.TimeLimit, 300);
                v.in("Proxy", [&] {
                    v.boolean("Use", s.Proxy.Use, false);
                    v.text("Server", s.Proxy.Server, QString());
                    v.integer("Port", s.Proxy.Port, 8080);
                    v.text("Username", s.Proxy.Username, QString());
                    // Only LoadVisitor and SaveVisitor act here; DefaultVisitor leaves the
                    // password state that Reset has cleared.
                    v.password("Password");
                    v.boolean("KeepConnection", s.Proxy.KeepConnection, false);
                    v.boolean("HTTP10", s.Proxy.HTTP10, false);
                });
                v.in("Product", [&] {
                    v.text("AccessKeyId", s.Product.AccessKeyId, QString());
                    v.text("SigningKey", s.Product.SigningKey, QString());
                    v.list("AssociateTags", s.Product.AssociateTags, "Tag", "Value");
                });
            });
            v.in("Export", [&] {
                auto &e = k.Export;
                v.boolean("LoadTemplate", e.LoadTemplate, true);
                v.text("LineBreak", e.LineBreak, QStringLiteral("<br />"));
                v.integer("ForcePicSizeW", e.ForcePicSizeW, -1);
                v.integer("ForcePicSizeH", e.ForcePicSizeH, -1);
                v.text("SQLDate", e.SQLDate, QStringLiteral("yyyy'-'mm'-'dd"));
                v.boolean("RememberLastFile", e.RememberLastFile, false);
                v.text("LastFile", e.LastFile, QString());
                v.boolean("OpenExportedFile", e.OpenExportedFile, false);
                v.integer("ExpFileStyle", e.ExpFileStyle, 0);
                v.text("ExpFileExt", e.ExpFileExt, QString());
                v.boolean("AddZeroes", e.AddZeroes, false);
                v.boolean("CopyPictures", e.CopyPictures, true);
                v.boolean("CopyPicturesNew", e.CopyPicturesNew, false);
            });
            v.in("Folders", [&] {
                v.boolean("SameForAll", k.Folders.SameForAll, false);
                v.folders(Folders);
            });
            // "?" is the stored default for the language file name.
            v.in("Language", [&] { v.text("File", k.Language.File, QStringLiteral("?")); });
        });
    });
}

void Settings::Reset()
{
    // The document is emptied first, so the DefaultVisitor pass and a failed read both start from
    // an empty tree.
    m_doc->reset();
    // Stays the save encoding unless a file that is read declares another.
    m_encoding = QStringLiteral("iso-8859-1");
    m_loadProblem.clear();
    m_saveBlocked = false;
    m_password.clear();
    // With this flag cleared, the next proxyPassword asks the store again.
    m_passwordRead = false;
    m_legacyPassword.clear();
    Version = vgc::Version();
    // Stays false until loadKeys finds a stored main-window state.
    MainLayoutStored = false;
    DefaultVisitor v{*this};
    visit(v);
}

QString Settings::FilePath() const
{
    return ResolvePath(PreferencesFileName, ConfigFolder());
}

void Settings::Load(const QStringList &args)
{
    // Example: {"/PREFS", "my.xml"} sets PreferencesFileName to "my.xml"; a trailing "/prefs" with
    // no value is ignored.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].compare(QLatin1String("/prefs"), Qt::CaseInsensitive) == 0) {
            if (i + 1 < args.size())
                PreferencesFileName = args[++i];
        } else if (args[i].compare(QLatin1String("/tr_show_errors"), Qt::CaseInsensitive) == 0) {
            TranslatorShowErrors = true;
        }
    }
    // Reset comes after the arguments so FilePath already uses the new name; a read that fails
    // leaves the defaults.
    Reset();
    readDocument(FilePath());
    loadKeys();
}

namespace {

void seedFromDefaults(const QString &path)
{
    const QString seed = DataFilePath(QStringLiteral("default.xml"));
    // Seeds only a missing file, and only when default.xml exists.
    if (QFileInfo::exists(path) || !QFileInfo::exists(seed))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Adds owner read and write, so a seed that was copied read-only can still be saved over.
    if (QFile::copy(seed, path))
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner);
}

// The document of a preferences file: parsed, with our root. Returns the parser's complaint, or
// an empty text when the file is fine.
QString parseFile(const QByteArray &bytes, const QString &path, pugi::xml_document &doc, QString &encoding)
{
    try {
        const XmlDocumentInfo info = ParseXmlDocument(doc, bytes, path);
        if (!info.encoding.isEmpty())
            encoding = info.encoding;
    } catch (const CatalogError &e) {
        // On a parse error the document is emptied, and loadKeys then starts from a bare root.
        doc.reset();
        return e.message();
    }
    // A well-formed XML file with a different root is rejected too, since reading its elements as
    // preferences would be meaningless.
    if (QLatin1String(doc.document_element().name()) != QLatin1String(kRootName)) {
        doc.reset();
        return QStringLiteral("it is not a preferences file");
    }
    return {};
}

} // namespace

void Settings::readDocument(const QString &path)
{
    // Read-only: a missing file falls back to default.xml as it is, and nothing is written.
    QString source = path;
    // In a read-only run the user's file is never created; a missing file is read from the
    // program's default.xml instead.
    if (m_readOnly && !QFileInfo::exists(path))
        source = QDir(ProgramFolder()).filePath(QStringLiteral("default.xml"));
    else if (!m_readOnly)
        seedFromDefaults(path);
    // A missing file leaves the document empty; loadKeys creates the root, and Save later writes a
    // new file.
    if (!QFileInfo::exists(source)) {
        qCInfo(lcSettings).noquote() << QStringLiteral("no preferences file %1; default preferences are used").arg(source);
        return;
    }
    qCInfo(lcSettings).noquote() << QStringLiteral("preferences read from %1%2").arg(source, m_readOnly ? QStringLiteral(" (read only)") : QString());
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing over a file we could not read would lose it.
        m_saveBlocked = true;
        m_loadProblem = QStringLiteral("The preferences file \"%1\" could not be read (%2). The program uses default preferences "
                                       "and will not write over that file.")
                            .arg(QDir::toNativeSeparators(path), file.errorString());
        return;
    }
    const QString error = parseFile(file.readAll(), path, *m_doc, m_encoding);
    file.close();
    if (error.isEmpty())
        return;

    if (m_readOnly) {
        m_loadProblem = QStringLiteral("The preferences file \"%1\" is damaged (%2). Default preferences are used.")
                            .arg(QDir::toNativeSeparators(path), error);
        return;
    }
    // Damaged: keep the user's file aside instead of overwriting it at exit, and start afresh.
    // An earlier damaged copy stays too: the next free name of .damaged, .damaged.1, ...
    QString kept = path + QLatin1String(".damaged");
    // Example: if "prefs.xml.damaged" is taken, "prefs.xml.damaged.1" is tried next, and so on.
    // isSymLink also catches a dangling link, which exists() reports as missing.
    for (int n = 1; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = path + QLatin1String(".damaged.") + QString::number(n);
    // If renaming fails, the damaged file is kept in place and saving stays blocked.
    if (!QFile::rename(path, kept)) {
        m_saveBlocked = true;
        m_loadProblem = QStringLiteral("The preferences file \"%1\" is damaged (%2). The program uses default preferences and will "
                                       "not write over that file.")
                            .arg(QDir::toNativeSeparators(path), error);
        return;
    }
    m_loadProblem = QStringLiteral("The preferences file \"%1\" is damaged (%2). It was kept as \"%3\" and the program starts "
                                   "with default preferences.")
                        .arg(QDir::toNativeSeparators(path), error, QDir::toNativeSeparators(kept));
    // The document starts again from default.xml. That parse's result is ignored; a damaged seed
    // just leaves an empty document and defaults.
    seedFromDefaults(path);
    QFile seeded(path);
    if (seeded.open(QIODevice::ReadOnly))
        parseFile(seeded.readAll(), path, *m_doc, m_encoding);
}

void Settings::loadKeys()
{
    pugi::xml_node root = m_doc->document_element();
    if (!root)
        root = m_doc->append_child(kRootName);
    const pugi::xml_attribute version = root.attribute("Version");
    // The file's own version is needed during the visit by iconSet; files without the attribute
    // count as the current version.
    Version = version ? QString::fromUtf8(version.value()) : vgc::Version();

    // A file without the main window's size has no layout of its own yet.
    MainLayoutStored = bool(root.child("Settings").child("Main").attribute("WindowState"));
    // The visitor starts at the root element.
    LoadVisitor v{*this, {root}, {}};
    v.onPassword = [this](const QString &stored) {
        // Older files keep the password scrambled; it moves to the keyring and leaves the file.
        const QString password = DecodeByteText(UnscramblePassword(stored));
        // Setting m_password and m_passwordRead here means proxyPassword never overwrites the
        // migrated value with a read from the store.
        m_password = password;
        m_passwordRead = true;
        // When the store cannot keep the password for later runs, the scrambled text stays and
        // SaveVisitor writes it back, so the password is not lost.
        if (!m_secrets->write(proxyPasswordKey(), password) || !m_secrets->persistent())
            m_legacyPassword = stored;
    };
    visit(v);
    // Back to the current version once loading is done, so later code and Save see this program's
    // version.
    Version = vgc::Version();
    // Catalog code reads title and rating options from the global CatalogOptions, so these are
    // copied there once the keys are loaded.
    applyCatalogOptions();
}

bool Settings::Save()
{
    // Blocked after a file that could not be read or moved aside, and in read-only runs; false
    // tells the caller nothing was written.
    if (m_saveBlocked || m_readOnly)
        return false;
    pugi::xml_node root = m_doc->document_element();
    if (!root)
        root = m_doc->append_child(kRootName);
    WriteRootHeader(root, 10010, QString::fromLatin1(kRootName), vgc::Version(), BuildDate());

    // The visitor writes into the same document that was loaded, which is why unknown elements
    // survive.
    SaveVisitor v{*this, {root}, m_legacyPassword};
    visit(v);
    // Write errors come back as false; the document in memory is still complete.
    try {
        QDir().mkpath(QFileInfo(FilePath()).absolutePath());
        SaveXmlDocument(*m_doc, FilePath(), m_encoding);
    } catch (const CatalogError &) {
        return false;
    }
    return true;
}

QString Settings::LanguageFilePath() const
{
    const QString &name = Options.Language.File;
    // Empty names, names with a separator, "." and ".." give no path. "French" gives
    // DataFilePath("Languages/French.lng").
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    return DataFilePath(QLatin1String("Languages/") + name + QLatin1String(".lng"));
}

QString Settings::proxyPassword()
{
    // The store is read once, when the password is first asked for; a missing entry gives an empty
    // password.
    if (!m_passwordRead) {
        m_password = m_secrets->read(proxyPasswordKey()).value_or(QString());
        m_passwordRead = true;
    }
    return m_password;
}

void Settings::setProxyPassword(const QString &password)
{
    // Setting the same value again skips the store; a set before any read always writes.
    if (m_passwordRead && password == m_password)
        return;
    m_password = password;
    m_passwordRead = true;
    // A new password replaces the old scrambled one; never write the new one in the clear.
    m_legacyPassword.clear();
    // An empty password removes the entry. The result is not checked; proxyPasswordPersistent
    // tells callers whether the value survives.
    m_secrets->write(proxyPasswordKey(), password);
}

bool Settings::proxyPasswordPersistent() const
{
    return m_secrets->persistent();
}

bool StoredBool(const QString &stored, bool def)
{
    // Examples: "" gives def, "-1" and "5" give true, "0" gives false, "TRUE" gives true, and
    // "yes" gives false.
    const QString t = stored.trimmed();
    if (t.isEmpty())
        return def;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n != 0 : t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

static const char *toolbarsParent(Settings::ToolbarWindow window)
{
    // Any window other than Main uses the Scripts section.
    return window == Settings::ToolbarWindow::Main ? "Main" : "Scripts";
}

QString Settings::StoredBar::attribute(const QString &name) const
{
    // The first attribute of that name wins; a missing one gives an empty text.
    for (const auto &[key, value] : attributes)
        if (key == name)
            return value;
    return {};
}

QList<Settings::StoredBar> Settings::toolbars(ToolbarWindow window) const
{
    QList<StoredBar> bars;
    // pugixml returns null nodes for missing children, and their children are null too, so a
    // missing path gives an empty list.
    const pugi::xml_node node = m_doc->document_element().child("Settings").child(toolbarsParent(window)).child("Toolbars");
    for (pugi::xml_node e = node.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        StoredBar bar;
        bar.name = QString::fromUtf8(e.name());
        for (pugi::xml_attribute a : e.attributes())
            bar.attributes.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
        for (pugi::xml_node b = e.child("Button"); b; b = b.next_sibling("Button"))
            bar.buttons.append({QString::fromUtf8(b.attribute("Name").value()), StoredBool(QString::fromUtf8(b.attribute("Visible").value()), true)});
        bars.append(bar);
    }
    return bars;
}

void Settings::setToolbars(ToolbarWindow window, const QList<StoredBar> &bars)
{
    pugi::xml_node root = m_doc->document_element();
    if (!root)
        root = m_doc->append_child(kRootName);
    pugi::xml_node node = childOrNew(childOrNew(childOrNew(root, "Settings"), toolbarsParent(window)), "Toolbars");
    // All earlier bars go before the new ones are written, so the result holds exactly the given
    // bars.
    while (node.first_child())
        node.remove_child(node.first_child());
    for (const StoredBar &bar : bars) {
        pugi::xml_node e = node.append_child(bar.name.toUtf8().constData());
        for (const auto &[key, value] : bar.attributes)
            e.append_attribute(key.toUtf8().constData()) = value.toUtf8().constData();
        for (const auto &[name, visible] : bar.buttons) {
            pugi::xml_node b = e.append_child("Button");
            b.append_attribute("Name") = name.toUtf8().constData();
            // Uses the same "-1" and "0" form that StoredBool reads back.
            b.append_attribute("Visible") = visible ? "-1" : "0";
        }
    }
}

void Settings::applyCatalogOptions() const
{
    // A process-wide object that catalog code reads; it changes only when this is called.
    CatalogOptions &o = catalogOptions();
    o.ratingTrunc = Options.GameInfo.RatingTrunc;
    o.titleColumn = Options.GameList.TitleDisplay.TitleColumn;
    o.prefixesUse = Options.GameList.TitleDisplay.Prefixes.Use;
    o.prefixes = Options.GameList.TitleDisplay.Prefixes.Items;
}

PickList &Settings::pickList(int field)
{
    // Linear search over the PickListCount lists.
    for (int i = 0; i < PickListCount; ++i)
        if (PickListFields[i] == field)
            return Lists[i];
    // In debug builds an unknown field stops here; in release builds the first list is returned.
    Q_ASSERT_X(false, "Settings::pickList", "field without a list");
    return Lists[0];
}

void StoreWindowState(WindowShow shown, int width, int height, int &WindowState, int &WindowWidth, int &WindowHeight, bool mainWindow)
{
    // Only Normal stores the size, so a maximized window keeps its last normal size for when it is
    // restored.
    switch (shown) {
    case WindowShow::Normal:
        WindowState = 1;
        WindowWidth = width;
        WindowHeight = height;
        break;
    case WindowShow::Maximized:
        WindowState = 2;
        break;
    // Only the main window remembers being minimized; other windows keep their previous state.
    case WindowShow::Minimized:
        if (mainWindow)
            WindowState = 0;
        break;
    }
}

QString ScramblePassword(const QByteArray &password)
{
    QString out;
    out.reserve(password.size() * 2);
    for (qsizetype i = 0; i < password.size(); ++i) {
        // Each byte is XORed with its 1-based position, then stored as two letters: the low nibble
        // from 'A' and the high nibble from 'a'. Example: 'a' (0x61) at position 1 gives 0x60,
        // which is written as "Ag".
        const uint b = (uchar(password[i]) ^ uint(i + 1)) & 0xFF;
        out.append(QChar(u'A' + (b & 0x0F)));
        out.append(QChar(u'a' + (b >> 4)));
    }
    return out;
}

QByteArray UnscramblePassword(const QString &scrambled)
{
    QByteArray out;
    out.reserve(scrambled.size() / 2);
    // Works in pairs; an odd trailing character is ignored. Example: "Ag" gives 0 + 16*6 = 0x60,
    // and XOR 1 gives 0x61, 'a'.
    for (qsizetype i = 0; i + 1 < scrambled.size(); i += 2) {
        const int b = (scrambled[i].unicode() - u'A') + 16 * (scrambled[i + 1].unicode() - u'a');
        out.append(char((b ^ int(i / 2 + 1)) & 0xFF));
    }
    return out;
}

Settings &settings()
{
    // Built on first use with the default secret store; the constructor's Reset puts the defaults
    // in place before Load runs.
    static Settings instance;
    return instance;
}

} // namespace vgc
