/*
 * Runs the built command-line tool as a child process against a four-game binary catalog written
 * in SetUp, checking its statistics text and JSON, chart files, and the lend, return and loans
 * commands with their history file. cli() returns the exit code and both output streams, and
 * borrowers() reloads the catalog so a test sees what the tool saved. Across these tests, bad
 * arguments give exit code 2, and a command that partly fails or cannot write gives 1.
 */
#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vgc;

namespace {

struct CliResult
{
    // -1 also marks a crash or a timeout, as set by cli().
    int code = -1;
    QString out, err;
};

class CliLoans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        GameList list;
        // Number 2 is shared by two games, Bob already holds Beta, only game 1 is checked, and
        // "PC" and "pc" differ only in case, so the tests have a conflict, a filter and a spelling
        // merge to exercise.
        const struct
        {
            int number;
            const char *title, *platform, *borrower;
        } games[] = {{1, "Alpha", "PC", ""}, {2, "Beta", "pc", "Bob"}, {2, "Beta disc 2", "Wii", ""}, {3, "Gamma", "", ""}};
        for (const auto &g : games) {
            Game &game = list.AddNew();
            game.InitFields();
            game.setNumber(g.number);
            game.setText(OriginalTitle, QString::fromUtf8(g.title));
            game.setText(Platform, QString::fromUtf8(g.platform));
            game.setText(Borrower, QString::fromUtf8(g.borrower));
            game.setChecked(g.number == 1);
        }
        catalog = dir.filePath(QStringLiteral("c.qvr"));
        SaveBinaryCatalog(list, catalog);
    }

    CliResult cli(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // the chart must draw without one
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VGC_CLI), args);
        p.waitForFinished(60000);
        // An abnormal exit maps to -1, so a crash fails every code check instead of passing with a
        // stale value.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QStringList borrowers() const
    {
        GameList list;
        // Reads the saved file, so the list reflects only what the tool wrote, in catalog order.
        LoadCatalogFile(list, catalog);
        QStringList out;
        for (const GamePtr &g : list)
            out << g->text(Borrower);
        return out;
    }

    QTemporaryDir dir;
    QString catalog;
};

TEST_F(CliLoans, StatsTextJsonAndGames)
{
    CliResult r = cli({QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("platforms")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Total number of games:        4")));
    // PC and pc are counted together as 2, and Gamma's empty platform shows as < none >.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("PC\\s+2\\n"))));
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("< none >\\s+1\\n"))));

    r = cli({QStringLiteral("stats"), catalog, QStringLiteral("--games"), QStringLiteral("unchecked"), QStringLiteral("--category"),
             QStringLiteral("2"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // Unchecked leaves Beta, Beta disc 2 and Gamma: three games and three values (pc, Wii, none);
    // Alpha, the only PC spelling, is filtered out, so the merged value shows Beta's pc.
    EXPECT_EQ(o[QStringLiteral("totals")][QStringLiteral("games")].toInt(), 3);
    const QJsonArray values = o[QStringLiteral("category")][QStringLiteral("values")].toArray();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0][QStringLiteral("caption")].toString(), QStringLiteral("pc"));

    EXPECT_EQ(cli({QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("weather")}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("stats"), catalog, QStringLiteral("--chart"), dir.filePath(QStringLiteral("x.png"))}).code, 2);
}

TEST_F(CliLoans, ChartsDrawWithoutADisplay)
{
    for (const char *name : {"pie.png", "bars.svg"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        const bool svg = file.endsWith(QLatin1String(".svg"));
        const CliResult r = cli({QStringLiteral("stats"), catalog, QStringLiteral("--category"),
                                 svg ? QStringLiteral("years") : QStringLiteral("platforms"), QStringLiteral("--chart"), file});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        if (svg) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("<svg"));
        } else {
            const QImage image(file);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(800, 600));
        }
    }
    // A folder that does not exist is a write failure, exit 1, not a usage error.
    EXPECT_EQ(cli({QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("months"), QStringLiteral("--chart"),
                   dir.filePath(QStringLiteral("no/such/folder/x.png"))})
                  .code,
              1);
}

TEST_F(CliLoans, LendReturnAndList)
{
    const QString history = dir.filePath(QStringLiteral("h.csv"));
    // Number 2 is two games: one lent to Bob is refused, the other is lent.
    CliResult r = cli({QStringLiteral("lend"), catalog, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("Ann"),
                       QStringLiteral("--history"), history});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("2. Beta"))) << r.err.toStdString();
    // Game 1 and Beta disc 2 now name Ann; Beta keeps Bob and Gamma stays free.
    EXPECT_EQ(borrowers(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Ann"), QString()}));

    r = cli({QStringLiteral("loans"), catalog, QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0);
    const QJsonArray people = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(people.size(), 2); // in order of first appearance
    EXPECT_EQ(people[1][QStringLiteral("name")].toString(), QStringLiteral("Bob"));
    // Ann holds Alpha and Beta disc 2, listed in catalog order.
    EXPECT_EQ(people[0][QStringLiteral("quantity")].toInt(), 2);
    EXPECT_EQ(people[0][QStringLiteral("games")].toArray()[1][QStringLiteral("title")].toString(), QStringLiteral("Beta disc 2"));

    // Number 2 returns both Beta and Beta disc 2 whoever holds them; game 3 only warns, so the
    // exit code stays 0.
    r = cli({QStringLiteral("return"), catalog, QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("--history"), history});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("game 3 is not lent")));
    EXPECT_EQ(borrowers(), (QStringList{QStringLiteral("Ann"), QString(), QString(), QString()}));

    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5); // header, two loans, two returns
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tc.qvr\tOut\t1\t\tAlpha\tAnn")));
    // A return logs the borrower who had the game: Beta came back from Bob. The first field, the
    // time, is not checked.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("\tIn\t2\t\tBeta\tBob")));

    // Number 9 matches no game, and lend without --to is incomplete: both are usage errors.
    EXPECT_EQ(cli({QStringLiteral("lend"), catalog, QStringLiteral("9"), QStringLiteral("--to"), QStringLiteral("Ann")}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("lend"), catalog, QStringLiteral("1")}).code, 2);
}

} // namespace
