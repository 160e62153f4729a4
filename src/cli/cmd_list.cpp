// velmaris-cli list: the games of a catalog as TSV or JSON.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/localeutil.h"

#include <QFileInfo>

namespace {

using namespace vgc;

const char kUsage[] = R"(Usage: velmaris-cli list FILE [--json] [--fields NAME,...]

Prints the games of the catalog FILE in file order, with values in their fixed form (numbers as
digits, dates as yyyy-mm-dd, ratings like 7.5, Checked as True/False).
  (default)        tab-separated lines: a header of attribute names, then one line per game;
                   line breaks inside values are shown as "|", tabs as spaces
  --json           a JSON array with one object per game, keyed by attribute name, plus
                   "Picture": {"name": ..., "stored": true/false, "bytes": n} (bytes of the
                   stored picture or of the linked file, -1 when that file is missing)
  --fields NAMES   only these attribute names, in this order (for example
                   Number,OriginalTitle,Platform,Year; Picture is a name too)

Attribute names: Number Checked MediaLabel OriginalTitle TranslatedTitle FormattedTitle Platform
MediaType Date Description URL Series Category Classification Languages Developer Publisher Year
Disks LocalPlayers NetworkPlayers Comments Rating Awards Reviews Hints Cheats Borrower
CustomField1 CustomField2 CustomField3 Picture)";

constexpr int PictureColumn = FieldCount;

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
    if (s.contains(u'\r') || s.contains(u'\n') || s.contains(u'\t')) {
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

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString file;
    bool json = false;
    std::vector<int> columns;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--fields")) {
            if (i + 1 >= args.size())
                return cli::usageError(err, "list", QStringLiteral("--fields needs a list of names"));
            for (const QString &name : args[++i].split(u',', Qt::SkipEmptyParts)) {
                const QString n = name.trimmed();
                int f = n.compare(QLatin1String("Picture"), Qt::CaseInsensitive) == 0 ? PictureColumn : -1;
                for (int k = 0; k < FieldCount && f < 0; ++k)
                    if (AttributeName(k).compare(n, Qt::CaseInsensitive) == 0)
                        f = k;
                if (f < 0)
                    return cli::usageError(err, "list", QStringLiteral("unknown field \"%1\"").arg(n));
                columns.push_back(f);
            }
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return cli::usageError(err, "list", QStringLiteral("unexpected \"%1\"").arg(a));
        } else {
            file = a;
        }
    }
    if (file.isEmpty())
        return cli::usageError(err, "list", QStringLiteral("expects FILE"));
    if (columns.empty())
        for (int f = 0; f <= PictureColumn; ++f)
            columns.push_back(f);
    GameList list;
    if (!cli::loadCatalog(list, file, err))
        return 1;
    auto name = [](int f) { return f == PictureColumn ? QStringLiteral("Picture") : AttributeName(f); };

    if (json) {
        // Written by hand so that the keys keep field order.
        const QString folder = QFileInfo(file).absolutePath();
        out << '[';
        bool first = true;
        for (const GamePtr &g : list) {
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
            line += cell(columns[i] == PictureColumn ? g->pictureName() : fixedValue(*g, columns[i]));
        }
        out << line << '\n';
    }
    return 0;
}

} // namespace

VGC_CLI_COMMAND("list", "print the games of a catalog as TSV or JSON", kUsage, run);
