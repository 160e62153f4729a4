// The command grammar of velmaris-cli, run as a user would: the same --games forms in every
// command that chooses games, one error format and exit code for a wrong command line, --x=y and
// "--"; and the man pages and completions made at build time against every declared option.

#include "clirun.h"
#include "catalog/binarycatalog.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vgc;

namespace {

class Grammar : public ::testing::Test
{
protected:
    // Builds the catalog fresh for each test. Titles run opposite to numbers: number i gets "Game
    // (6 - i)", so number 5 is titled "Game 1". The sort check at the end of the first test relies
    // on this.
    void SetUp() override
    {
        // Every path below points into this directory, so the test stops here if it could not be
        // made.
        ASSERT_TRUE(dir.isValid());
        // Five games, 1 and 2 checked, 3 with a picture.
        GameList list;
        for (int i = 1; i <= 5; ++i) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(i);
            // Numbers 1 and 2 are checked, so --games checked selects 2 games and --games
            // unchecked selects 3.
            g.setChecked(i <= 2);
            g.SetFieldValue(OriginalTitle, QStringLiteral("Game %1").arg(6 - i));
        }
        // GameAt(2) is the third game added, number 3. It is the only game given a picture, so
        // --games nopicture selects 4 of the 5.
        list.GameAt(2).setPictureName(QStringLiteral(".png"));
        list.GameAt(2).setPictureData(QByteArray("\x89PNG\r\n\x1a\n", 8));
        // Tests pass either this full path or the bare name games.qvr. The bare name works because
        // run() makes the temporary directory the child's working directory.
        SaveBinaryCatalog(list, path("games.qvr"));
        QDir(dir.path()).mkdir(QStringLiteral("Scripts"));
        // A script file whose program body is empty. The script run cases name it nothing and
        // point --scripts at this folder.
        QFile script(path("Scripts/nothing.ifs"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("(*\n[Infos]\nTitle=Nothing\nGetInfo=1\n*)\nprogram Nothing;\nbegin\nend.\n");
    }

    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Runs the CLI in the temporary directory. An empty loggingRules removes QT_LOGGING_RULES from
    // the child, so rules inherited from the test's own environment cannot turn vgc categories on.
    // A non-empty value is passed through to the child.
    CliRun run(const QStringList &args, const QString &loggingRules = QString()) const
    {
        // The lambda captures by reference. runCli calls it before starting the process, while
        // this and loggingRules are still alive.
        return runCli(args, [&](QProcess &p) {
            p.setWorkingDirectory(dir.path());
            // Commands that draw start a GUI application, which complains on stderr without one.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
            // Without a custom pattern, Qt prints categorised messages as "category: message". The
            // logging test matches exactly that form, e.g. "vgc.catalog: opened".
            env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
            if (loggingRules.isEmpty())
                env.remove(QStringLiteral("QT_LOGGING_RULES"));
            else
                env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
            p.setProcessEnvironment(env);
        });
    }

    QTemporaryDir dir;
};

// A command that chooses games: its arguments before --games, and how many games its output says
// it took.
struct GamesCommand
{
    // The command as it is named in error messages, e.g. "script run". The test builds the
    // expected usage-error prefix from it.
    const char *name;
    // A function, so each call returns a new list that the loop can append --games to without
    // touching the others.
    std::function<QStringList()> args;
    // An empty string means the games are counted as output lines instead.
    const char *count; // a pattern whose first group is the number of games
};

// Each of the five commands must accept seven valid --games forms with exit 0 and report the
// expected number of games. Each must also reject four bad forms as a usage error naming that
// command.
TEST_F(Grammar, EveryCommandTakesTheSameGamesForms)
{
    const std::vector<GamesCommand> commands = {
        {"list", [this] { return QStringList{QStringLiteral("list"), path("games.qvr"), QStringLiteral("--fields=Number")}; }, ""},
        {"export",
         [this] { return QStringList{QStringLiteral("export"), QStringLiteral("csv"), path("games.qvr"), path("out.csv")}; },
         "Exported (\\d+) of 5"},
        {"stats", [this] { return QStringList{QStringLiteral("stats"), path("games.qvr")}; }, "Total number of games: +(\\d+)"},
        {"print",
         [this] {
             // print also gets a --sort, so the sort option is exercised alongside --games.
             return QStringList{QStringLiteral("print"), QStringLiteral("Game list"), path("games.qvr"), path("out.pdf"), QStringLiteral("--sort"),
                                QStringLiteral("original")};
         },
         "Printed (\\d+) games"},
        {"script run",
         [this] {
             // --dry-run and --yes let the script run without asking or changing the catalog. Its
             // output is counted by lines, one per game.
             return QStringList{QStringLiteral("script"),  QStringLiteral("run"),     QStringLiteral("nothing"), path("games.qvr"),
                                QStringLiteral("--scripts"), path("Scripts"),       QStringLiteral("--cache"), path("scripts.ini"),
                                QStringLiteral("--dry-run"), QStringLiteral("--yes")};
         },
         ""},
    };
    // Counts follow from SetUp: all 5 and visible 5, checked 2, unchecked 3, nopicture 4. "1,3-4"
    // gives numbers 1, 3 and 4, so 3. " 5 , 2-2" gives 5 and 2, so 2; it shows that spaces around
    // items and a one-number range are accepted.
    const struct
    {
        const char *games;
        int count;
    } forms[] = {{"all", 5}, {"checked", 2}, {"unchecked", 3}, {"visible", 5}, {"nopicture", 4}, {"1,3-4", 3}, {" 5 , 2-2", 2}};
    for (const GamesCommand &c : commands) {
        for (const auto &f : forms) {
            // Here the value follows --games as a separate argument; the bad forms below use
            // --games=VALUE.
            const CliRun r = run(c.args() << QStringLiteral("--games") << QString::fromLatin1(f.games));
            ASSERT_EQ(r.code, 0) << c.name << " --games " << f.games << ": " << r.err.toStdString();
            int count = 0;
            // Tests whether the pattern is empty: its first character is the terminating NUL.
            if (*c.count) {
                const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(c.count)).match(r.out);
                ASSERT_TRUE(m.hasMatch()) << c.name << ": " << r.out.toStdString();
                // captured(1) is the digits of the first group, e.g. "Exported 3 of 5" gives 3.
                count = m.captured(1).toInt();
            } else {
                // One line per game; list adds a header.
                count = int(r.out.count(u'\n')) - (qstrcmp(c.name, "list") == 0 ? 1 : 0);
            }
            // The explanatory count comes first in the failure message, then the full output, to
            // show which lines were counted.
            EXPECT_EQ(count, f.count) << c.name << " --games " << f.games << "\n" << r.out.toStdString();
        }
        // An unknown word, a reversed range, a non-number item, and an empty value. The empty one
        // is passed as --games= so it reaches the parser as a value, not as a missing one.
        for (const char *bad : {"some", "3-1", "1,x", ""}) {
            const CliRun r = run(c.args() << QStringLiteral("--games=%1").arg(QLatin1String(bad)));
            EXPECT_EQ(r.code, 2) << c.name << " --games " << bad;
            // Only the prefix is checked, not the rest of the message. For the script case it must
            // read "velmaris-cli script run:".
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("velmaris-cli %1: --games takes").arg(QLatin1String(c.name)))) << r.err.toStdString();
        }
    }
    // The sort is the same everywhere too: by title, Game 1 (number 5) comes first.
    const CliRun sorted = run({QStringLiteral("list"), path("games.qvr"), QStringLiteral("--fields"), QStringLiteral("Number"),
                               QStringLiteral("--sort=original"), QStringLiteral("--games=unchecked")});
    // Unchecked games are numbers 3, 4 and 5, titled Game 3, Game 2 and Game 1. Sorted by original
    // title they print as 5, 4, 3 under the "Number" header.
    EXPECT_EQ(sorted.out.toStdString(), "Number\n5\n4\n3\n");
}

// Each bad command line must exit 2 and print nothing on stdout. Stderr must be exactly one line:
// "velmaris-cli CMD: MESSAGE; see velmaris-cli CMD --help".
TEST_F(Grammar, AWrongCommandLineIsAUsageErrorInOneFormat)
{
    const struct
    {
        QStringList args;
        // The expected stderr is rebuilt from this message plus the command, so it must match the
        // program's wording exactly.
        const char *message; // after "velmaris-cli COMMAND: "
    } cases[] = {
        {{QStringLiteral("convert"), QStringLiteral("--bogus"), QStringLiteral("a"), QStringLiteral("b")}, "unknown option --bogus"},
        {{QStringLiteral("export"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("generate"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("import"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("info"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("lend"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("list"), QStringLiteral("--bogus=1")}, "unknown option --bogus"},
        {{QStringLiteral("loans"), QStringLiteral("-x")}, "unknown option -x"},
        {{QStringLiteral("pascal"), QStringLiteral("--bogus"), QStringLiteral("p.pas")}, "unknown option --bogus"},
        {{QStringLiteral("print"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("return"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("script"), QStringLiteral("list"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("script"), QStringLiteral("run"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("stats"), QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{QStringLiteral("list"), QStringLiteral("games.qvr"), QStringLiteral("--games")}, "--games needs a value"},
        {{QStringLiteral("list"), QStringLiteral("games.qvr"), QStringLiteral("--json=yes")}, "--json takes no value"},
        {{QStringLiteral("list"), QStringLiteral("games.qvr"), QStringLiteral("--sort"), QStringLiteral("Nonsense")}, "--sort: unknown field \"Nonsense\""},
        {{QStringLiteral("list")}, "expects FILE"},
        {{QStringLiteral("info"), QStringLiteral("a"), QStringLiteral("b")}, "unexpected \"b\"; expects FILE"},
        {{QStringLiteral("stats"), QStringLiteral("games.qvr"), QStringLiteral("--category"), QStringLiteral("colours")}, "unknown category \"colours\""},
    };
    for (const auto &c : cases) {
        const CliRun r = run(c.args);
        // For script the command is its first two words, "script list" or "script run"; for all
        // others it is the first word.
        const QString command = c.args[0] == QLatin1String("script") ? c.args.mid(0, 2).join(u' ') : c.args[0];
        EXPECT_EQ(r.code, 2) << c.args.join(u' ').toStdString();
        // The whole of stderr is compared, so any extra line, such as a log message, fails the
        // case.
        EXPECT_EQ(r.err.toStdString(), QStringLiteral("velmaris-cli %1: %2; see velmaris-cli %1 --help\n").arg(command, QString::fromUtf8(c.message)).toStdString());
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Failures carry the same prefix with exit status 1; the program's own errors name no command.
    const CliRun missing = run({QStringLiteral("info"), QStringLiteral("missing.qvr")});
    // A file that cannot be read is a failure, exit 1, not a usage error.
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("velmaris-cli info: "))) << missing.err.toStdString();
    const CliRun unknown = run({QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.code, 2);
    // An unknown command has no command name in its prefix and points to the top-level --help.
    EXPECT_EQ(unknown.err.toStdString(), "velmaris-cli: unknown command \"frobnicate\"; see velmaris-cli --help\n");
    // A program option given before the command, here --log colours followed by info with no file;
    // only the exit code is checked.
    EXPECT_EQ(run({QStringLiteral("--log"), QStringLiteral("colours"), QStringLiteral("info")}).code, 2);
}

TEST_F(Grammar, OptionsTakeTheirValueAfterAnEqualsSignAndDoubleDashEndsThem)
{
    // A catalog whose name begins with a dash, so without "--" it would be parsed as an option.
    ASSERT_TRUE(QFile::copy(path("games.qvr"), path("-odd.qvr")));
    const CliRun plain = run({QStringLiteral("list"), QStringLiteral("--fields"), QStringLiteral("Number"), QStringLiteral("games.qvr")});
    // --fields=Number carries its value after the equals sign. "--" ends the options, so -odd.qvr
    // is taken as the file.
    const CliRun joined = run({QStringLiteral("list"), QStringLiteral("--fields=Number"), QStringLiteral("--"), QStringLiteral("-odd.qvr")});
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(joined.code, 0) << joined.err.toStdString();
    // Both files hold the same bytes, so the two spellings must give identical output.
    EXPECT_EQ(plain.out, joined.out);
    // Without --sort, the five games come out in number order under the field's header.
    EXPECT_EQ(plain.out.toStdString(), "Number\n1\n2\n3\n4\n5\n");
    // Options before the command are the program's; help of a command comes from its declaration.
    const CliRun help = run({QStringLiteral("stats"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    // The help text starts with a usage line built from the command's declaration.
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: velmaris-cli stats [options] CATALOG\n"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--games all|checked|unchecked|visible|nopicture|LIST")));
    // --log=catalog before the command belongs to the program, and info must still succeed with
    // it.
    EXPECT_EQ(run({QStringLiteral("--log=catalog"), QStringLiteral("info"), path("games.qvr")}).code, 0);
    // --prefs is only read where a command takes it: a missing file is not made.
    const CliRun lent = run({QStringLiteral("lend"), QStringLiteral("games.qvr"), QStringLiteral("2"), QStringLiteral("--to=Ann"),
                             QStringLiteral("--prefs=mine.xml"), QStringLiteral("--no-history")});
    EXPECT_EQ(lent.code, 0) << lent.err.toStdString();
    // lend accepted --prefs with a file that does not exist, and did not create it.
    EXPECT_FALSE(QFile::exists(path("mine.xml")));
}

TEST_F(Grammar, LoggingCategoriesSpeakOnlyWhenAskedFor)
{
    // A catalog cut short: the games before the cut are read, with a warning.
    QFile whole(path("games.qvr"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(path("cut.qvr"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Drops the last 40 bytes of a good catalog, so its end is cut off.
    cut.write(whole.readAll().chopped(40));
    cut.close();

    const CliRun quiet = run({QStringLiteral("info"), path("cut.qvr")});
    // The cut catalog makes info exit 1 even though the games before the cut are read.
    EXPECT_EQ(quiet.code, 1);
    // With no category turned on, no message carrying a vgc. category may reach stderr.
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("vgc."))) << quiet.err.toStdString();
    const CliRun told = run({QStringLiteral("--log"), QStringLiteral("catalog"), QStringLiteral("info"), path("cut.qvr")});
    EXPECT_EQ(told.code, 1);
    // With --log catalog, the damage warning names the category, the word damaged and the file's
    // path.
    EXPECT_TRUE(told.err.contains(QStringLiteral("vgc.catalog: damaged: %1:").arg(path("cut.qvr")))) << told.err.toStdString();
    // Two categories at once, and the same through Qt's own rules.
    const CliRun two = run({QStringLiteral("--log=settings"), QStringLiteral("--log=catalog"), QStringLiteral("script"), QStringLiteral("run"),
                            QStringLiteral("nothing"), path("games.qvr"), QStringLiteral("--scripts"), path("Scripts"), QStringLiteral("--cache"),
                            path("scripts.ini"), QStringLiteral("--dry-run"), QStringLiteral("--yes")});
    // Repeated --log options add up: settings and catalog are both heard, while scripts, not asked
    // for, stays silent.
    EXPECT_EQ(two.code, 0) << two.err.toStdString();
    EXPECT_TRUE(two.err.contains(QStringLiteral("vgc.settings: preferences read from"))) << two.err.toStdString();
    EXPECT_TRUE(two.err.contains(QStringLiteral("vgc.catalog: opened %1").arg(path("games.qvr")))) << two.err.toStdString();
    EXPECT_FALSE(two.err.contains(QStringLiteral("vgc.scripts"))) << two.err.toStdString();
    // The second argument of run() becomes QT_LOGGING_RULES in the child, which turns the catalog
    // category on without --log.
    const CliRun byRules = run({QStringLiteral("info"), path("games.qvr")}, QStringLiteral("vgc.catalog=true"));
    EXPECT_TRUE(byRules.err.contains(QStringLiteral("vgc.catalog: opened"))) << byRules.err.toStdString();
}

// The man pages and completions made by the build hold every option the programs declare.
TEST(GeneratedDocs, HoldEveryDeclaredCommandAndOption)
{
    // VGC_DOCS_DIR is a compile-time definition naming where the build put the generated pages.
    const QDir docs(QStringLiteral(VGC_DOCS_DIR));
    // Uses EXPECT, not ASSERT, because gtest's ASSERT needs a void function. A file that fails to
    // open yields an empty string, so the later checks fail too, each naming the file.
    auto read = [&docs](const QString &name) {
        QFile f(docs.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(f.readAll());
    };
    // One line per declared option: program, command (empty for program-wide options), and option,
    // separated by tabs.
    const QStringList lines = read(QStringLiteral("options.tsv")).split(u'\n', Qt::SkipEmptyParts);
    // More than 60 lines are required, so an empty or truncated list cannot pass the loop without
    // checking anything.
    ASSERT_GT(lines.size(), 60);
    QStringList commands;
    for (const QString &line : lines) {
        const QStringList parts = line.split(u'\t');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        const QString &program = parts[0], &command = parts[1], &option = parts[2];
        const QString man = read(program + QStringLiteral(".1"));
        const QString completion = read(program + QStringLiteral(".bash"));
        QString roffOption = option;
        // Man pages write hyphens as \-, so --games must be looked for as \-\-games.
        roffOption.replace(u'-', QLatin1String("\\-"));
        // The option in its command's section of the man page.
        const qsizetype section = command.isEmpty() ? man.indexOf(QLatin1String(".SH OPTIONS")) : man.indexOf(QStringLiteral(".SS %1\n").arg(command));
        ASSERT_GE(section, 0) << program.toStdString() << ": no section for \"" << command.toStdString() << "\"";
        // Finds the next .SS or .SH header at a line start, searching from section + 1 so the
        // section's own header is skipped. -1 means the section runs to the end of the page.
        const qsizetype next = man.indexOf(QRegularExpression(QStringLiteral("^\\.S[SH] "), QRegularExpression::MultilineOption), section + 1);
        // The option must be in bold (\fB...\fR) inside that slice, not just somewhere in the
        // page.
        EXPECT_TRUE(man.mid(section, next < 0 ? -1 : next - section).contains(QStringLiteral("\\fB%1\\fR").arg(roffOption)))
            << program.toStdString() << " " << command.toStdString() << " " << option.toStdString();
        // The option among the words offered for its command.
        const QRegularExpression offered(QStringLiteral("^        \"%1\"\\) opts=\"[^\"]*%2( |\")").arg(QRegularExpression::escape(command),
                                                                                                          QRegularExpression::escape(option)),
                                         QRegularExpression::MultilineOption);
        // The completion script must have a line of eight spaces, then "command") opts="...". The
        // option must end in a space or the closing quote, so it cannot match only as the start of
        // a longer option.
        EXPECT_TRUE(offered.match(completion).hasMatch()) << program.toStdString() << " " << command.toStdString() << " " << option.toStdString();
        // Collects each distinct command seen, for the check after the loop.
        if (!command.isEmpty() && !commands.contains(command))
            commands << command;
    }
    // Every command, also those without options of their own.
    const QString cliMan = read(QStringLiteral("velmaris-cli.1"));
    // A fixed list, so commands with no options of their own, which options.tsv cannot list, still
    // need a subsection and a completion entry.
    for (const char *name : {"convert", "export", "generate", "import", "info", "lend", "list", "loans", "pascal", "print", "return",
                             "script list", "script run", "stats"}) {
        EXPECT_TRUE(cliMan.contains(QStringLiteral(".SS %1\n").arg(QLatin1String(name)).replace(u'-', QLatin1String("\\-")))) << name;
        EXPECT_TRUE(read(QStringLiteral("velmaris-cli.bash")).contains(QStringLiteral("\"%1\") opts=").arg(QLatin1String(name)))) << name;
    }
    // The two-word command must appear in options.tsv as one tab-separated field.
    EXPECT_TRUE(commands.contains(QStringLiteral("script run")));
}

} // namespace
