// velmaris-cli list: the games of a catalog as TSV or JSON.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/gamechoice.h"
#include "catalog/localeutil.h"

#include <QFileInfo>

namespace {

using namespace vgc;

// Picture takes the first index after the attribute fields. Indices 0 to FieldCount-1 are
// attributes and FieldCount is Picture, which is why the default column loop runs up to it
// inclusively.
constexpr int PictureColumn = FieldCount;

// Date goes through FormatFixedDate. Rating is held in tenths and printed with one decimal, so 75
// becomes "7.5", and -1 means unrated and gives an empty value. Every other field comes from
// GetFieldValue with false.
QString fixedValue(const Game &g, int field)
{
    if (field == Date)
        return FormatFixedDate(g.intValue(Date));
    if (field == Rating)
        return g.intValue(Rating) == -1 ? QString() : QString::number(g.intValue(Rating) / 10.0, 'f', 1);
    return g.GetFieldValue(field, false);
}

// One TSV cell: CR LF and lone CR or LF as "|", tabs as spaces.
QString cell(QString s)
{
    // The string is only rewritten when at least one of the three characters occurs.
    if (s.contains(u'\r') || s.contains(u'\n') || s.contains(u'\t')) {
        // CR LF must go before lone CR and LF. Otherwise "a\r\nb" would become "a||b" instead of
        // "a|b".
        s.replace(QLatin1String("\r\n"), QLatin1String("|"));
        s.replace(u'\r', u'|');
        s.replace(u'\n', u'|');
        s.replace(u'\t', u' ');
    }
    return s;
}

// A JSON string literal.
QString jsonString(const QString &s)
{
    QString r;
    // Room for the two quotes; escapes can still make the result longer.
    r.reserve(s.size() + 2);
    r += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            r += QLatin1String("\\\"");
            break;
        case u'\\':
            r += QLatin1String("\\\\");
            break;
        case u'\n':
            r += QLatin1String("\\n");
            break;
        case u'\r':
            r += QLatin1String("\\r");
            break;
        case u'\t':
            r += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    r += u'"';
    return r;
}

int run(cli::Invocation &cmd)
{
    if (!cmd.expectArguments(1, 1))
        return cli::UsageExit;
    QTextStream &out = cmd.out;
    const QString file = cmd.arguments().first();
    const bool json = cmd.isSet("json");
    std::vector<int> columns;
    // Each --fields item is trimmed and matched without regard to case, first against "Picture"
    // and then against every attribute name. Empty items from doubled commas are skipped, a name
    // may repeat, and the first unknown name ends the command with a usage error.
    for (const QString &name : cmd.value("fields").split(u',', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed();
        int f = n.compare(QLatin1String("Picture"), Qt::CaseInsensitive) == 0 ? PictureColumn : -1;
        for (int k = 0; k < FieldCount && f < 0; ++k)
            if (AttributeName(k).compare(n, Qt::CaseInsensitive) == 0)
                f = k;
        if (f < 0)
            return cmd.usageError(QStringLiteral("unknown field \"%1\"").arg(n));
        columns.push_back(f);
    }
    GameChoice games;
    SortChoice sort;
    // The game choice and sort options are checked before the catalog is read, so a bad option
    // fails without loading anything.
    if (!cmd.games(games) || !cmd.sort(sort))
        return cli::UsageExit;
    if (columns.empty())
        for (int f = 0; f <= PictureColumn; ++f)
            columns.push_back(f);
    GameList catalog;
    if (!cli::loadCatalog(catalog, file, cmd))
        return 1;
    // File order unless a sort is asked for; the catalog is not changed.
    GameList list;
    // The second list shares the catalog's game pointers, so filtering and sorting reorder only
    // this list.
    for (const GamePtr &g : catalog)
        if (games.includes(*g))
            list.Add(g);
    // The sort settings are parsed in every case but applied only when --sort was given.
    if (cmd.isSet("sort"))
        SortGames(list, sort.order, sort.fields);
    auto name = [](int f) { return f == PictureColumn ? QStringLiteral("Picture") : AttributeName(f); };

    if (json) {
        // Written by hand so that the keys keep field order.
        const QString folder = QFileInfo(file).absolutePath();
        out << '[';
        bool first = true;
        for (const GamePtr &g : list) {
            // Each object starts on its own line, preceded by a comma after the first; an empty
            // list prints just "[]".
            out << (first ? "\n  {" : ",\n  {");
            first = false;
            for (size_t i = 0; i < columns.size(); ++i) {
                const int f = columns[i];
                out << (i ? ", " : "") << jsonString(name(f)) << ": ";
                if (f == PictureColumn)
                    out << "{\"name\": " << jsonString(g->pictureName()) << ", \"stored\": "
                        << (g->hasPictureData() ? "true" : "false") << ", \"bytes\": " << g->PictureSize(folder) << '}';
                else
                    out << jsonString(fixedValue(*g, f));
            }
            out << '}';
        }
        out << (first ? "]\n" : "\n]\n");
        return 0;
    }
    QStringList header;
    for (int f : columns)
        header << name(f);
    out << header.join(u'\t') << '\n';
    for (const GamePtr &g : list) {
        QString line;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                line += u'\t';
            // In TSV the Picture column holds only the picture name; stored and bytes exist only
            // in JSON.
            line += cell(columns[i] == PictureColumn ? g->pictureName() : fixedValue(*g, columns[i]));
        }
        out << line << '\n';
    }
    return 0;
}

} // namespace

VGC_CLI_COMMAND({QStringLiteral("list"),
                 QStringLiteral("print the games of a catalog as TSV or JSON"),
                 QStringLiteral("FILE"),
                 QStringLiteral("Prints the games of the catalog FILE in file order (or as --sort says), with values in their fixed form (numbers\n"
                                "as digits, dates as yyyy-mm-dd, ratings like 7.5, Checked as True/False): tab-separated\n"
                                "lines, a header of attribute names, then one line per game; line breaks inside values are\n"
                                "shown as \"|\", tabs as spaces.\n\n"
                                "Attribute names: Number Checked MediaLabel OriginalTitle TranslatedTitle FormattedTitle\n"
                                "Platform MediaType Date Description URL Series Category Classification Languages Developer\n"
                                "Publisher Year Disks LocalPlayers NetworkPlayers Comments Rating Awards Reviews Hints Cheats\n"
                                "Borrower CustomField1 CustomField2 CustomField3 Picture"),
                 {cli::jsonOption(QStringLiteral("a JSON array with one object per game, keyed by attribute name, plus\n"
                                                 "\"Picture\": {\"name\": ..., \"stored\": true/false, \"bytes\": n} (bytes of the\n"
                                                 "stored picture or of the linked file, -1 when that file is missing)")),
                  {{QStringLiteral("fields")},
                   QStringLiteral("NAMES"),
                   QStringLiteral("only these attribute names, in this order (for example\n"
                                  "Number,OriginalTitle,Platform,Year; Picture is a name too)"),
                   {}},
                  cli::gamesOption(QStringLiteral("games to list")),
                  cli::sortOption()}},
                run);
