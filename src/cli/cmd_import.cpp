// velmaris-cli import: adds the games of a foreign source (or another catalog) to a catalog.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/fields.h"
#include "importing/catalogengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/importsettings.h"
#include "importing/mdbengine.h"
#include "importing/previewtable.h"
#include "settings/secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace vgc;
using vgc::cli::loadCatalog;
using vgc::cli::lockCatalog;

// One import's command line: what to read, which catalog to add it to, and the options handed to
// the engine.
struct Parsed
{
    ImportFormat format = ImportFormat::Csv;
    QString source;
    QString catalog;
    bool preview = false;
    // Kept apart from `columns` because an empty --columns value still counts as a list. "" splits
    // into one empty name, so every column ends up unassigned.
    bool columnsGiven = false;
    bool force = false;
    QString columns;
    QString rows;
    ImportOptions options;
};

// Same scheme as in export: the table index is the ImportFormat value, so the names must follow
// the enum order.
bool parseFormat(const QString &name, ImportFormat &format)
{
    static const char *const names[] = {"csv", "mdb", "kfx", "gcstar", "qvr", "steam", "lutris"};
    for (int i = 0; i < ImportFormatCount; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            format = ImportFormat(i);
            return true;
        }
    }
    return false;
}

// The command line into `p`; false after a usage error.
bool parseArgs(cli::Invocation &cmd, Parsed &p)
{
    ImportOptions &o = p.options;
    // Read first, because preview changes how many positional arguments are needed.
    p.preview = cmd.isSet("preview");
    QStringList positional = cmd.arguments();
    // The format is parsed before the argument count is checked, since library formats take fewer
    // arguments.
    if (!positional.isEmpty() && !parseFormat(positional[0], p.format)) {
        cmd.usageError(QStringLiteral("unknown format \"%1\"").arg(positional[0]));
        return false;
    }
    // A library is found in its usual place when no source is named.
    const bool library = !positional.isEmpty() && IsLibraryFormat(p.format);
    // Minimum counts: a library needs 1 with preview and 2 without; any other format needs 2 or 3.
    // The maximum is always 3.
    if (!cmd.expectArguments(library ? (p.preview ? 1 : 2) : (p.preview ? 2 : 3), 3))
        return false;
    // When SOURCE is left out, an empty one is inserted so positions 1 and 2 are always SOURCE and
    // CATALOG. "steam cat.qvr" becomes "steam", "", "cat.qvr"; with --preview, "steam X" keeps X
    // as SOURCE.
    if (library && positional.size() == (p.preview ? 1 : 2))
        positional.insert(1, QString());
    p.source = positional[1];
    // value(2) gives an empty catalog name when a preview leaves it out.
    p.catalog = positional.value(2);
    // Libraries skip games the catalog already holds by default; other formats add them again.
    o.duplicates = library ? DupSkip : DupAdd;
    if (cmd.isSet("duplicates")) {
        static const char *const choices[] = {"add", "skip", "update"};
        const QString choice = cmd.value("duplicates");
        const auto *found = std::find_if(std::begin(choices), std::end(choices), [&](const char *c) { return choice == QLatin1String(c); });
        if (found == std::end(choices)) {
            cmd.usageError(QStringLiteral("--duplicates is add, skip or update, not \"%1\"").arg(choice));
            return false;
        }
        // The position in `choices` is stored as the mode, in the order add, skip, update.
        o.duplicates = int(found - std::begin(choices));
    }
    o.playTime = !cmd.isSet("no-play-time");
    if (cmd.isSet("steam-id")) {
        o.steamOwned = true;
        o.steamId = cmd.value("steam-id");
        // Copied as given, so it is empty when --steam-api is not set.
        o.steamApiBase = cmd.value("steam-api");
        // The key: the option, else the environment, else the keyring of the window program.
        o.steamApiKey = cmd.isSet("steam-key") ? cmd.value("steam-key") : qEnvironmentVariable("VELMARIS_STEAM_KEY");
        // The keyring is read only when neither the option nor the environment gave a key; an
        // empty stored value still counts as missing.
        if (o.steamApiKey.isEmpty())
            o.steamApiKey = MakeSystemSecretStore()->read(SteamApiKeySecret()).value_or(QString());
        if (o.steamApiKey.isEmpty()) {
            cmd.usageError(QStringLiteral("the owned games need the Steam Web API key: VELMARIS_STEAM_KEY, --steam-key, or the import window's keyring entry"));
            return false;
        }
    } else if (cmd.isSet("steam-key") || cmd.isSet("steam-api")) {
        cmd.usageError(QStringLiteral("--steam-key and --steam-api go with --steam-id"));
        return false;
    }
    p.columnsGiven = cmd.isSet("columns");
    p.columns = cmd.value("columns");
    p.rows = cmd.value("rows");
    p.force = cmd.isSet("force");
    // Limits: --pictures 0 to 4, --picture-naming 0 to 2; intOption prints its own usage error.
    if (!cli::intOption(cmd, "pictures", 4, o.picImport) || !cli::intOption(cmd, "picture-naming", 2, o.picNaming))
        return false;
    o.autoAssign = o.autoAssign && !cmd.isSet("no-auto-assign");
    o.catalogPrefix = o.catalogPrefix && !cmd.isSet("no-catalog-prefix");
    // Changed only when one of the pair is given; when both are set, the no- form wins.
    if (cmd.isSet("allow-dup") || cmd.isSet("no-allow-dup"))
        o.allowDup = !cmd.isSet("no-allow-dup");
    o.partialXml = o.partialXml || cmd.isSet("partial");
    o.firstAvailable = o.firstAvailable || cmd.isSet("first-available");
    o.firstLineHeaders = o.firstLineHeaders || cmd.isSet("headers");
    // Each text option that is given replaces its ImportOptions field through the pointer; unset
    // ones keep their defaults.
    const struct
    {
        const char *option;
        QString *target;
    } texts[] = {{"delimiter", &o.delim}, {"quote", &o.quote}, {"linebreaks", &o.linebreaks}, {"table", &o.from}, {"where", &o.where}};
    for (const auto &t : texts)
        if (cmd.isSet(t.option))
            *t.target = cmd.value(t.option);
    return true;
}

// --columns: the field of each column in order; the rest of the columns are not imported.
bool assignColumns(PreviewTable &table, const QString &list, const ImportOptions &options, QString &error)
{
    // Split without skipping empty parts, so positions line up with columns: "Title,,Year" leaves
    // column 2 unassigned. A list shorter than the table is allowed.
    const QStringList names = list.split(u',');
    if (names.size() > table.ColumnCount()) {
        error = QStringLiteral("--columns names %1 columns, the source has %2").arg(names.size()).arg(table.ColumnCount());
        return false;
    }
    std::vector<int> tags;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        int tag = NoTag;
        // Compared case-insensitively and before field names, so the picture word takes precedence
        // over a field header of the same spelling.
        if (name.compare(options.pictureWord, Qt::CaseInsensitive) == 0) {
            tag = PictureTag;
        } else if (name != QLatin1String("-") && !name.isEmpty()) {
            tag = FieldIdOfHeader(name);
            if (!IsImportable(tag)) {
                error = QStringLiteral("\"%1\" is no field that can be imported").arg(name);
                return false;
            }
        }
        // Unassigned columns may repeat, but a field or the picture may take only one column.
        if (tag != NoTag && std::find(tags.begin(), tags.end(), tag) != tags.end()) {
            error = QStringLiteral("\"%1\" is assigned to two columns").arg(name);
            return false;
        }
        tags.push_back(tag);
    }
    // Every column gets an assignment here; columns past the list get NoTag.
    for (int k = 0; k < table.ColumnCount(); ++k)
        AssignColumn(table, k, k < int(tags.size()) ? tags[size_t(k)] : NoTag, options);
    return true;
}

// --rows: "1,3-7" checks those rows (1-based) and unchecks the others.
bool chooseRows(PreviewTable &table, const QString &list, QString &error)
{
    // Every row starts unchecked, so only the listed rows end checked. A list of only commas
    // checks none.
    std::vector<bool> wanted(size_t(table.RowCount()), false);
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        // Each part is "N" or "A-B": "3-7" gives a=3 and b=7, "5" gives a=b=5.
        const QStringList range = part.trimmed().split(u'-');
        bool okA = false, okB = true;
        const int a = range.value(0).toInt(&okA);
        const int b = range.size() == 2 ? range[1].toInt(&okB) : a;
        // Rejects "1-2-3", non-numbers, row 0, reversed ranges like "7-3", a leading dash ("-3"
        // leaves an empty start), and rows past the end: with 10 rows, "9-11" fails. Overlapping
        // ranges are accepted.
        if (range.size() > 2 || !okA || !okB || a < 1 || b < a || b > table.RowCount()) {
            error = QStringLiteral("--rows: \"%1\" is not a range of rows 1 to %2").arg(part.trimmed()).arg(table.RowCount());
            return false;
        }
        for (int r = a; r <= b; ++r)
            wanted[size_t(r - 1)] = true;
    }
    for (int r = 0; r < table.RowCount(); ++r)
        table.SetChecked(r, wanted[size_t(r)]);
    return true;
}

// Keeps a value on one tab-separated line. Backslash is doubled so that an escaped tab can be told
// from a literal backslash and "t": a<TAB>b becomes a\tb, while a\b becomes a\\b.
QString escaped(const QString &text)
{
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            r += QLatin1String("\\\\");
            break;
        case u'\t':
            r += QLatin1String("\\t");
            break;
        case u'\r':
            r += QLatin1String("\\r");
            break;
        case u'\n':
            r += QLatin1String("\\n");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// Writes one header line of "tag:caption" per column, then one line per source row.
void printPreview(const PreviewTable &table, QTextStream &out)
{
    QStringList header;
    for (int k = 0; k < table.ColumnCount(); ++k)
        header << QStringLiteral("%1:%2").arg(table.column(k).tag).arg(escaped(table.headerData(int(k), Qt::Horizontal, Qt::DisplayRole).toString()));
    out << header.join(u'\t') << '\n';
    // One pass over the source for the rows a large file's table does not hold.
    table.ForEachRow([&](int, const PreviewRow &row) {
        QStringList cells;
        for (int k = 0; k < table.ColumnCount(); ++k)
            cells << escaped(row.cells.value(k));
        out << cells.join(u'\t') << '\n';
    });
}

// Order: parse, make the engine, list mdb tables, fill the preview, assign columns and rows, then
// either print the preview or warn, create the folder, lock, load, import and save. The catalog is
// written only by the final Save.
int runImport(cli::Invocation &cmd)
{
    QTextStream &out = cmd.out, &err = cmd.err;
    Parsed p;
    QString error;
    if (!parseArgs(cmd, p))
        return cli::UsageExit;
    std::unique_ptr<ImportEngine> engine = CreateImportEngine(p.format);
    // The engine gets the parsed options before anything is read.
    engine->options() = p.options;

    // Without --table an mdb source only lists its tables and ends with the usage exit status. No
    // tables, or an error while listing, ends through failure instead.
    if (p.format == ImportFormat::Mdb && p.options.from.isEmpty()) {
        try {
            const QStringList tables = ImportEngineMdb::ListTables(p.source);
            if (tables.isEmpty())
                return cmd.failure(QStringLiteral("no table found in %1").arg(p.source));
            cmd.error() << "choose a table with --table NAME; the tables are:\n";
            for (const QString &t : tables)
                err << "  " << t << '\n';
            err.flush();
        } catch (const ImportError &e) {
            return cmd.failure(e.message());
        }
        return cli::UsageExit;
    }

    PreviewTable table;
    try {
        FillPreview(*engine, p.source, table);
    } catch (const ImportError &e) {
        cmd.failure(e.message());
        // A source that is not well-formed gets a second line pointing to --partial.
        if (e.kind() == ImportError::NotWellFormed)
            cmd.failure(QStringLiteral("--partial imports the games before the fault"));
        return 1;
    }
    if (!engine->warning().isEmpty())
        cmd.warning(engine->warning());
    // Both run after the preview is filled, columns first; either failure is a usage error with
    // the helper's message.
    if ((p.columnsGiven && !assignColumns(table, p.columns, p.options, error)) || (!p.rows.isEmpty() && !chooseRows(table, p.rows, error)))
        return cmd.usageError(error);
    // Preview stops before the catalog is touched: no folder is made and no lock is taken. A row
    // that fails to read during printing still ends the run as a failure.
    if (p.preview) {
        try {
            printPreview(table, out);
        } catch (const ImportError &e) {
            return cmd.failure(e.message());
        }
        return 0;
    }

    // Columns the format could not match (a header "Title" is no field name) would silently leave
    // their values behind; a column the user skipped on purpose needs no word.
    if (!p.columnsGiven && table.RowCount() > 0 && !IsLibraryFormat(p.format)) {
        if (const QStringList unassigned = table.UnassignedColumns(); !unassigned.isEmpty())
            cmd.warning(QStringLiteral("not imported, as no field was assigned to them: \"%1\"; name the fields with --columns")
                            .arg(unassigned.join(QLatin1String("\", \""))));
    }
    // The absolute path is used for the lock, the load, the import and the save, so all of them
    // name the same file.
    const QString catalogFile = QFileInfo(p.catalog).absoluteFilePath();
    // Made before locking; mkpath also succeeds when the folder exists already.
    if (!QDir().mkpath(QFileInfo(catalogFile).absolutePath()))
        return cmd.failure(QStringLiteral("Unable to save file \"%1\": cannot create its folder").arg(p.catalog));
    CatalogDocument doc;
    GameList list;
    // Taken before the read and kept by `doc` through the save; on failure lockCatalog has printed
    // who holds it.
    if (!lockCatalog(doc, catalogFile, cmd))
        return 1;
    // A missing catalog starts as the empty list, so `before` is 0.
    if (QFileInfo::exists(catalogFile)) {
        if (!loadCatalog(doc, list, catalogFile, cmd))
            return 1;
        // Saving would drop the damaged rest of the file.
        if (doc.damaged() && !p.force)
            return cmd.failure(QStringLiteral("not saving over a damaged catalog; --force imports into the games that could be read"));
    }
    const int before = list.Count();
    QStringList created;
    try {
        ImportSummary summary;
        // `created` collects the files ImportInto reports writing, so they can be removed if the
        // save fails.
        const int added = ImportInto(list, table, *engine, catalogFile, p.source, &created, &summary);
        CatalogSaveOptions save;
        save.force = p.force;
        // XML holds links only: pictures stored by the import go to files beside it.
        save.xml.extractPictures = true;
        // Picture naming 2 is the title naming in the --picture-naming choices.
        save.xml.nameByTitle = p.options.picNaming == 2;
        save.xml.catalogPrefix = p.options.catalogPrefix;
        // Calls doc.Save directly rather than saveCatalog, so that a CatalogError reaches the
        // handler below, which removes the created files.
        doc.Save(list, catalogFile, save);
        if (p.force)
            cli::damagedCatalogRead() = false; // the user chose to keep what could be read
        // For example, "Imported 5 games into games.qvr (20 games before); 2 already there,
        // skipped".
        out << QStringLiteral("Imported %1 games into %2 (%3 games before)").arg(added).arg(p.catalog).arg(before);
        if (summary.skipped > 0)
            out << QStringLiteral("; %1 already there, skipped").arg(summary.skipped);
        if (summary.updated > 0)
            out << QStringLiteral("; %1 already there, updated").arg(summary.updated);
        out << Qt::endl;
        return 0;
    } catch (const ImportError &e) {
        cmd.failure(e.message());
    } catch (const CatalogError &e) {
        // The catalog could not be saved, so the files the import wrote for it are deleted before
        // the error is printed.
        for (const QString &f : std::as_const(created))
            QFile::remove(f);
        cmd.failure(e.message());
    }
    return 1;
}

} // namespace

// The preview help names tag -1 for a column that is not imported and 99 for the picture; these
// are the numbers printPreview writes before each caption.
VGC_CLI_COMMAND(
    {QStringLiteral("import"),
     QStringLiteral("add the games of a csv, mdb, gcstar, kfx or qvr source, or a Steam or Lutris library, to a catalog"),
     QStringLiteral("FORMAT SOURCE CATALOG"),
     QStringLiteral("Adds the rows of SOURCE to CATALOG (.qvr, or .xml) as new games and saves it; CATALOG is\n"
                    "created when missing and left untouched when the import fails. FORMAT is one of csv, mdb\n"
                    "(Access .mdb or .accdb), gcstar, kfx (movie catalog, .kfx or .xml), qvr (our own catalog),\n"
                    "steam, lutris. With --preview, CATALOG may be left out.\n\n"
                    "steam: SOURCE is the Steam client's folder (default: ~/.steam/steam, ~/.local/share/Steam or\n"
                    "the Flatpak one, whichever exists; it may be left out); its installed games, and with\n"
                    "--steam-id the account's owned games too. The Web API key comes from --steam-key, else\n"
                    "VELMARIS_STEAM_KEY, else the keyring entry the import window keeps. lutris: SOURCE is Lutris'\n"
                    "pga.db (default: ~/.local/share/lutris/pga.db; it may be left out), read without changing it.\n"
                    "A library's games the catalog holds already (the same Steam app id in the web address, or\n"
                    "the same title and platform) are skipped unless --duplicates says otherwise."),
     {
      {{QStringLiteral("preview")}, {}, QStringLiteral("print the preview table instead of importing: tab-separated, a header row\nof \"tag:caption\" per column (tag -1 = not imported, 99 = picture; a column\nnot imported shows its source name, when the source has one), then one line\nper source row; tabs and line breaks inside values are written \\t, \\r, \\n\n(and \\ as \\\\)"), {}},
      {{QStringLiteral("columns")}, QStringLiteral("LIST"), QStringLiteral("the field of each column, in order, comma-separated: a display or attribute\nname, \"Picture\" for the picture, \"-\" to skip the column; columns past the\nlist are not imported"), {}},
      {{QStringLiteral("rows")}, QStringLiteral("LIST"), QStringLiteral("import only these rows (1-based, e.g. 1,3-7)"), {}},
      {{QStringLiteral("no-auto-assign")}, {}, QStringLiteral("do not let the format propose fields for the columns"), {}},
      {{QStringLiteral("pictures")}, QStringLiteral("0..4"), QStringLiteral("0 store into the catalog (default), 1 copy to the catalog folder and link,\n2 copy unless stored, 3 absolute links, 4 relative links"), {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
      {{QStringLiteral("picture-naming")}, QStringLiteral("0|1|2"), QStringLiteral("names of copied pictures: original (default), number, title"), {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}},
      {{QStringLiteral("no-catalog-prefix")}, {}, QStringLiteral("do not put the catalog's name before copied pictures' names"), {}},
      {{QStringLiteral("allow-dup")}, {}, QStringLiteral("keep imported numbers that already exist (default)"), {}},
      {{QStringLiteral("no-allow-dup")}, {}, QStringLiteral("give such games a new number"), {}},
      {{QStringLiteral("first-available")}, {}, QStringLiteral("number new games with the first free number, not after the highest"), {}},
      cli::forceOption(QStringLiteral("import into a CATALOG that was damaged when read (the part that could not\nbe read is lost; the old file stays as its .bak)")),
      {{QStringLiteral("partial")}, {}, QStringLiteral("an XML source (gcstar, kfx, qvr) that is not well-formed: import the games\nbefore the fault, with a warning, instead of refusing it"), {}},
      {{QStringLiteral("delimiter")}, QStringLiteral("D"), QStringLiteral("csv: field delimiter, \"[tab]\" for a tab (default [tab])"), {}},
      {{QStringLiteral("quote")}, QStringLiteral("Q"), QStringLiteral("csv: text quote character (default none)"), {}},
      {{QStringLiteral("headers")}, {}, QStringLiteral("csv: the first line holds column titles (fields are taken from them)"), {}},
      {{QStringLiteral("linebreaks")}, QStringLiteral("TEXT"), QStringLiteral("csv: text that stands for a line break in long texts"), {}},
      {{QStringLiteral("table")}, QStringLiteral("NAME"), QStringLiteral("mdb: the table to read (without it the tables are listed)"), {}},
      {{QStringLiteral("where")}, QStringLiteral("CONDITION"), QStringLiteral("mdb: only the records that meet CONDITION"), {}},
      {{QStringLiteral("duplicates")}, QStringLiteral("add|skip|update"), QStringLiteral("a game the catalog holds already (same Steam app id, or same title and\nplatform): import it again, skip it, or update it with the imported values\nthat are not empty (default: skip for steam and lutris, add for the others)"), {QStringLiteral("add"), QStringLiteral("skip"), QStringLiteral("update")}},
      {{QStringLiteral("no-play-time")}, {}, QStringLiteral("steam, lutris: leave the play time (and Lutris' details) out of the comments"), {}},
      {{QStringLiteral("steam-id")}, QStringLiteral("ID"), QStringLiteral("steam: also import the games this account owns (its 17-digit SteamID64),\nthrough the Steam Web API"), {}},
      {{QStringLiteral("steam-key")}, QStringLiteral("KEY"), QStringLiteral("steam: the Web API key (other users can see a command's options; prefer\nVELMARIS_STEAM_KEY)"), {}},
      {{QStringLiteral("steam-api")}, QStringLiteral("URL"), QStringLiteral("steam: the Web API's base address (default https://api.steampowered.com)"), {}},
     }},
    runImport);
