// velmaris-cli import: adds the games of a foreign source (or another catalog) to a catalog.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/fields.h"
#include "importing/catalogengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/mdbengine.h"
#include "importing/previewtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace vgc;
using vgc::cli::ArgReader;
using vgc::cli::intOption;
using vgc::cli::loadCatalog;
using vgc::cli::lockCatalog;

const char kUsage[] = R"(Usage: velmaris-cli import FORMAT SOURCE CATALOG [options]
       velmaris-cli import FORMAT SOURCE --preview [options]

Adds the rows of SOURCE to CATALOG (.qvr, or .xml) as new games and saves it; CATALOG is
created when missing and left untouched when the import fails. FORMAT is one of csv, mdb
(Access .mdb or .accdb), gcstar, kfx (movie catalog, .kfx or .xml), qvr (our own catalog).

  --preview                print the preview table instead of importing: tab-separated, a
                           header row of "tag:caption" per column (tag -1 = not imported,
                           99 = picture; a column not imported shows its source name, when
                           the source has one), then one line per source row; tabs and line
                           breaks inside values are written \t, \r, \n (and \ as \\)
  --columns LIST           the field of each column, in order, comma-separated: a display
                           or attribute name, "Picture" for the picture, "-" to skip the
                           column; columns past the list are not imported
  --rows LIST              import only these rows (1-based, e.g. 1,3-7)
  --no-auto-assign         do not let the format propose fields for the columns
  --pictures 0..4          0 store into the catalog (default), 1 copy to the catalog folder
                           and link, 2 copy unless stored, 3 absolute links, 4 relative links
  --picture-naming 0|1|2   names of copied pictures: original (default), number, title
  --no-catalog-prefix      do not put the catalog's name before copied pictures' names
  --allow-dup              keep imported numbers that already exist (default)
  --no-allow-dup           give such games a new number
  --first-available        number new games with the first free number, not after the highest
  --force                  import into a CATALOG that was damaged when read (the part that
                           could not be read is lost; the old file stays as its .bak)
  --partial                an XML source (gcstar, kfx, qvr) that is not well-formed: import the
                           games before the fault, with a warning, instead of refusing it
csv:
  --delimiter D            field delimiter, "[tab]" for a tab (default [tab])
  --quote Q                text quote character (default none)
  --headers                the first line holds column titles (fields are taken from them)
  --linebreaks TEXT        text that stands for a line break in long texts
mdb:
  --table NAME             the table to read (without it the tables are listed)
  --where CONDITION        only the records that meet CONDITION)";

struct Parsed
{
    ImportFormat format = ImportFormat::Csv;
    QString source;
    QString catalog;
    bool preview = false;
    bool columnsGiven = false;
    bool force = false;
    QString columns;
    QString rows;
    ImportOptions options;
};

bool parseFormat(const QString &name, ImportFormat &format)
{
    static const char *const names[] = {"csv", "mdb", "kfx", "gcstar", "qvr"};
    for (int i = 0; i < ImportFormatCount; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            format = ImportFormat(i);
            return true;
        }
    }
    return false;
}

bool parseArgs(const QStringList &args, Parsed &p, QString &error)
{
    ImportOptions &o = p.options;
    static const QStringList takesValue = {
        QStringLiteral("--columns"),    QStringLiteral("--rows"),  QStringLiteral("--pictures"),
        QStringLiteral("--picture-naming"), QStringLiteral("--delimiter"), QStringLiteral("--quote"),
        QStringLiteral("--linebreaks"), QStringLiteral("--table"), QStringLiteral("--where")};
    ArgReader reader(args, takesValue);
    QString a, value;
    while (reader.next(a, value, error)) {
        if (a == QLatin1String("--preview")) {
            p.preview = true;
        } else if (a == QLatin1String("--columns")) {
            p.columns = value;
            p.columnsGiven = true;
        } else if (a == QLatin1String("--rows")) {
            p.rows = value;
        } else if (a == QLatin1String("--no-auto-assign")) {
            o.autoAssign = false;
        } else if (a == QLatin1String("--pictures")) {
            if (!intOption(a, value, 4, o.picImport, error))
                return false;
        } else if (a == QLatin1String("--picture-naming")) {
            if (!intOption(a, value, 2, o.picNaming, error))
                return false;
        } else if (a == QLatin1String("--no-catalog-prefix")) {
            o.catalogPrefix = false;
        } else if (a == QLatin1String("--allow-dup")) {
            o.allowDup = true;
        } else if (a == QLatin1String("--no-allow-dup")) {
            o.allowDup = false;
        } else if (a == QLatin1String("--partial")) {
            o.partialXml = true;
        } else if (a == QLatin1String("--first-available")) {
            o.firstAvailable = true;
        } else if (a == QLatin1String("--force")) {
            p.force = true;
        } else if (a == QLatin1String("--delimiter")) {
            o.delim = value;
        } else if (a == QLatin1String("--quote")) {
            o.quote = value;
        } else if (a == QLatin1String("--headers")) {
            o.firstLineHeaders = true;
        } else if (a == QLatin1String("--linebreaks")) {
            o.linebreaks = value;
        } else if (a == QLatin1String("--table")) {
            o.from = value;
        } else if (a == QLatin1String("--where")) {
            o.where = value;
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    if (!error.isEmpty())
        return false;
    const QStringList &positional = reader.positional();
    if (positional.size() != (p.preview ? 2 : 3) && !(p.preview && positional.size() == 3)) {
        error = QStringLiteral("expected FORMAT SOURCE CATALOG");
        return false;
    }
    if (!parseFormat(positional[0], p.format)) {
        error = QStringLiteral("unknown format \"%1\"").arg(positional[0]);
        return false;
    }
    p.source = positional[1];
    p.catalog = positional.value(2);
    return true;
}

// --columns: the field of each column in order; the rest of the columns are not imported.
bool assignColumns(PreviewTable &table, const QString &list, const ImportOptions &options, QString &error)
{
    const QStringList names = list.split(u',');
    if (names.size() > table.ColumnCount()) {
        error = QStringLiteral("--columns names %1 columns, the source has %2").arg(names.size()).arg(table.ColumnCount());
        return false;
    }
    std::vector<int> tags;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        int tag = NoTag;
        if (name.compare(options.pictureWord, Qt::CaseInsensitive) == 0) {
            tag = PictureTag;
        } else if (name != QLatin1String("-") && !name.isEmpty()) {
            tag = FieldIdOfHeader(name);
            if (!IsImportable(tag)) {
                error = QStringLiteral("\"%1\" is no field that can be imported").arg(name);
                return false;
            }
        }
        if (tag != NoTag && std::find(tags.begin(), tags.end(), tag) != tags.end()) {
            error = QStringLiteral("\"%1\" is assigned to two columns").arg(name);
            return false;
        }
        tags.push_back(tag);
    }
    for (int k = 0; k < table.ColumnCount(); ++k)
        AssignColumn(table, k, k < int(tags.size()) ? tags[size_t(k)] : NoTag, options);
    return true;
}

// --rows: "1,3-7" checks those rows (1-based) and unchecks the others.
bool chooseRows(PreviewTable &table, const QString &list, QString &error)
{
    std::vector<bool> wanted(size_t(table.RowCount()), false);
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList range = part.trimmed().split(u'-');
        bool okA = false, okB = true;
        const int a = range.value(0).toInt(&okA);
        const int b = range.size() == 2 ? range[1].toInt(&okB) : a;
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

int runImport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString me = QStringLiteral("velmaris-cli import: ");
    Parsed p;
    QString error;
    if (!parseArgs(args, p, error)) {
        err << me << error << "\n\n" << QString::fromUtf8(kUsage) << Qt::endl;
        return 2;
    }
    std::unique_ptr<ImportEngine> engine = CreateImportEngine(p.format);
    engine->options() = p.options;

    if (p.format == ImportFormat::Mdb && p.options.from.isEmpty()) {
        try {
            const QStringList tables = ImportEngineMdb::ListTables(p.source);
            if (tables.isEmpty()) {
                err << me << "no table found in " << p.source << Qt::endl;
                return 1;
            }
            err << me << "choose a table with --table NAME; the tables are:\n";
            for (const QString &t : tables)
                err << "  " << t << '\n';
            err.flush();
        } catch (const ImportError &e) {
            err << me << e.message() << Qt::endl;
            return 1;
        }
        return 2;
    }

    PreviewTable table;
    try {
        FillPreview(*engine, p.source, table);
    } catch (const ImportError &e) {
        err << me << e.message() << Qt::endl;
        if (e.kind() == ImportError::NotWellFormed)
            err << me << "--partial imports the games before the fault" << Qt::endl;
        return 1;
    }
    if (!engine->warning().isEmpty())
        err << me << "warning: " << engine->warning() << Qt::endl;
    if ((p.columnsGiven && !assignColumns(table, p.columns, p.options, error)) || (!p.rows.isEmpty() && !chooseRows(table, p.rows, error))) {
        err << me << error << Qt::endl;
        return 2;
    }
    if (p.preview) {
        try {
            printPreview(table, out);
        } catch (const ImportError &e) {
            err << me << e.message() << Qt::endl;
            return 1;
        }
        return 0;
    }

    // Columns the format could not match (a header "Title" is no field name) would silently leave
    // their values behind; a column the user skipped on purpose needs no word.
    if (!p.columnsGiven && table.RowCount() > 0) {
        if (const QStringList unassigned = table.UnassignedColumns(); !unassigned.isEmpty())
            err << me << "warning: not imported, as no field was assigned to them: \"" << unassigned.join(QLatin1String("\", \""))
                << "\"; name the fields with --columns" << Qt::endl;
    }
    const QString catalogFile = QFileInfo(p.catalog).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(catalogFile).absolutePath())) {
        err << me << QStringLiteral("Unable to save file \"%1\": cannot create its folder").arg(p.catalog) << Qt::endl;
        return 1;
    }
    CatalogDocument doc;
    GameList list;
    if (!lockCatalog(doc, catalogFile, err))
        return 1;
    if (QFileInfo::exists(catalogFile)) {
        if (!loadCatalog(doc, list, catalogFile, err))
            return 1;
        if (doc.damaged() && !p.force) {
            // Saving would drop the damaged rest of the file.
            err << me << "not saving over a damaged catalog; --force imports into the games that could be read" << Qt::endl;
            return 1;
        }
    }
    const int before = list.Count();
    QStringList created;
    try {
        const int added = ImportInto(list, table, *engine, catalogFile, p.source, &created);
        CatalogSaveOptions save;
        save.force = p.force;
        // XML holds links only: pictures stored by the import go to files beside it.
        save.xml.extractPictures = true;
        save.xml.nameByTitle = p.options.picNaming == 2;
        save.xml.catalogPrefix = p.options.catalogPrefix;
        doc.Save(list, catalogFile, save);
        if (p.force)
            cli::damagedCatalogRead() = false; // the user chose to keep what could be read
        out << QStringLiteral("Imported %1 games into %2 (%3 games before)").arg(added).arg(p.catalog).arg(before) << Qt::endl;
        return 0;
    } catch (const ImportError &e) {
        err << me << e.message() << Qt::endl;
    } catch (const CatalogError &e) {
        for (const QString &f : std::as_const(created))
            QFile::remove(f);
        err << me << e.message() << Qt::endl;
    }
    return 1;
}

} // namespace

VGC_CLI_COMMAND("import", "add the games of a csv, mdb, gcstar, kfx or qvr source to a catalog", kUsage, runImport);
