#include "exporttest.h"

#include "catalog/catalogoptions.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace vgc;

class TextExportTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        options.copyPictures = false;
    }
    QString exportText(ExportFormat format)
    {
        const QString file = path(format == ExportFormat::Csv ? QStringLiteral("out.csv") : QStringLiteral("out.sql"));
        const QString error = run(format, file);
        return error.isEmpty() ? read(file) : error;
    }
};

TEST_F(TextExportTest, DelimitedQuotingAndLineBreaks)
{
    Game &g = add(1, QStringLiteral("He said \"hi\""));
    g.setText(Description, QStringLiteral("line one\r\nline two"));
    options.csvFields = QStringList{QStringLiteral("Number"), QStringLiteral("Original Title"), QStringLiteral("Translated Title"),
                                    QStringLiteral("Description")};
    const struct
    {
        const char *delimiter;
        const char *bloc;
        const char *linebreaks;
        const char *line;
    } cases[] = {
        {"[tab]", "\"", "\\|", "\"1\"\t\"He said \"\"hi\"\"\"\t\"\"\t\"line one\\|line two\"\r\n"},
        {";", "", " ", "1;He said \"hi\";;line one line two\r\n"},
        {",", "'", "<br>", "'1','He said \"hi\"','','line one<br>line two'\r\n"},
        {",x", "[tab]", "", "\t1\t,\tHe said \"hi\"\t,\t\t,\tline oneline two\t\r\n"},
    };
    for (const auto &c : cases) {
        options.csvDelimiter = QString::fromUtf8(c.delimiter);
        options.csvBloc = QString::fromUtf8(c.bloc);
        options.csvLinebreaks = QString::fromUtf8(c.linebreaks);
        EXPECT_EQ(exportText(ExportFormat::Csv), QString::fromUtf8(c.line)) << c.delimiter << c.bloc;
    }
}

TEST_F(TextExportTest, DelimitedTitlesAndPictureColumn)
{
    Game &g = add(3, QStringLiteral("Pic"));
    g.setPictureName(QStringLiteral(".gif"));
    g.setPictureData(QByteArray("GIF89a"));
    add(4, QStringLiteral("NoPic"));
    options.copyPictures = true;
    options.csvColumnTitles = true;
    options.csvFields = QStringList{QStringLiteral("Number"), QStringLiteral("no such field"), QStringLiteral("Original Title")};
    EXPECT_EQ(exportText(ExportFormat::Csv),
              QStringLiteral("Number,Original Title,Picture\r\n\"3\",\"Pic\",out_3.gif\r\n\"4\",\"NoPic\",\r\n"));
    EXPECT_EQ(readBytes(path(QStringLiteral("out_3.gif"))), QByteArray("GIF89a"));
}

TEST_F(TextExportTest, SqlStatementsLetterForLetter)
{
    Game &g = add(12, QStringLiteral("Tom's Game"));
    options.sqlTableName = QStringLiteral("games");
    options.sqlFields = QStringList{QStringLiteral("Number"), QStringLiteral("Original Title")};
    EXPECT_EQ(exportText(ExportFormat::Sql),
              QStringLiteral("DROP TABLE IF EXISTS games;\r\n"
                             "CREATE TABLE games (NUM INT NOT NULL, ORIGINALTITLE TEXT, PRIMARY KEY (NUM));\r\n"
                             "INSERT INTO games (NUM, ORIGINALTITLE) VALUES ('12', 'Tom''s Game');\r\n"));

    // Update mode takes the number out of the chosen fields and ignores drop and create.
    options.sqlUpdate = true;
    {
        ExportJob job(list, catalogFile(), options);
        ASSERT_TRUE(job.Run(ExportFormat::Sql, path(QStringLiteral("u.sql"))));
        EXPECT_EQ(read(path(QStringLiteral("u.sql"))), QStringLiteral("UPDATE games SET ORIGINALTITLE = 'Tom''s Game' WHERE NUM = 12;\r\n"));
        EXPECT_EQ(job.options().sqlFields, QStringList{QStringLiteral("Original Title")});
    }
    options.sqlFields.clear();
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("UPDATE games SET  WHERE NUM = 12;\r\n"));

    // With a picture column.
    g.setPictureName(QStringLiteral(".png"));
    g.setPictureData(QByteArray("PNG"));
    options.copyPictures = true;
    options.sqlUpdate = false;
    options.sqlDrop = false;
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("CREATE TABLE games (PICTURENAME TEXT);\r\n"
                                                            "INSERT INTO games (PICTURENAME) VALUES ('out_12.png');\r\n"));
}

TEST_F(TextExportTest, SqlTableNames)
{
    const struct
    {
        const char *given;
        const char *written; // empty = refused
    } cases[] = {
        {"2009", "_2009"}, {"", "Games"}, {"my_games2", "my_games2"},
        {"games; DROP TABLE x", ""}, {"gam es", ""}, {"jeux_\u00e9t\u00e9", ""}, {"t\"", ""},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(SqlTableName(QString::fromUtf8(c.given), &error), QString::fromUtf8(c.written)) << c.given;
        EXPECT_EQ(error.isEmpty(), *c.written != 0) << c.given;
    }
    add(1, QStringLiteral("A"));
    options.sqlTableName = QStringLiteral("x; DELETE FROM y");
    EXPECT_TRUE(exportText(ExportFormat::Sql).contains(QStringLiteral("may hold only letters")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.sql"))));
}

TEST_F(TextExportTest, SqlRatingsAndDates)
{
    Game &g = add(1, QStringLiteral("A"));
    g.setIntValue(Rating, 75);
    g.setIntValue(Date, DaysFromDate(QDate(2008, 5, 1)));
    add(2, QStringLiteral("B")); // unset date and rating
    options.sqlDrop = false;
    options.sqlFields = QStringList{QStringLiteral("Rating"), QStringLiteral("Date added")};
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("CREATE TABLE games (RATING FLOAT, DATEADD DATE);\r\n"
                                                            "INSERT INTO games (RATING, DATEADD) VALUES ('7.5', '2008-05-01');\r\n"
                                                            "INSERT INTO games (RATING, DATEADD) VALUES ('', '');\r\n"));
    catalogOptions().ratingTrunc = true;
    options.sqlDate.clear();
    options.sqlCreate = true;
    const QString text = exportText(ExportFormat::Sql);
    EXPECT_TRUE(text.contains(QStringLiteral("(RATING INT, DATEADD DATE)")));
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES ('7', '5/1/2008')")));
}

// The export loaded into SQLite: every row reads back, and taking the columns by their tags (as
// the database import does) gives the games' fields back.
TEST_F(TextExportTest, SqlLoadsIntoSqlite)
{
    GenerateCatalog(list, 300, 7, true);
    Game &odd = add(100000, QStringLiteral("Tom's \"Game\" -- ; DROP TABLE games; \u00e9\u4e2d"));
    odd.setText(Description, QStringLiteral("first\r\nsecond 'quoted'"));
    odd.setIntValue(Date, DaysFromDate(QDate(2008, 5, 1)));
    options.copyPictures = true;
    options.sqlLinebreaks = QStringLiteral("<br />");
    for (int f = 0; f < FieldCount; ++f)
        options.sqlFields << FieldNames()[f];
    const QString file = path(QStringLiteral("out.sql"));
    ASSERT_EQ(run(ExportFormat::Sql, file), QString());

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export"));
        db.setDatabaseName(path(QStringLiteral("games.db")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        const QStringList statements = read(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(statements.size(), list.Count() + 2);
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << " in " << s.toStdString();

        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM games ORDER BY NUM")));
        const QSqlRecord rec = q.record();
        int rows = 0;
        while (q.next()) {
            const Game &original = *list.FindByNumber(q.value(QStringLiteral("NUM")).toInt());
            Game back;
            back.InitFields();
            for (int c = 0; c < rec.count(); ++c) {
                const QString column = rec.fieldName(c);
                const QString value = q.value(c).toString();
                if (SameTextAscii(column, QStringLiteral("PICTURENAME"))) {
                    back.setPictureName(value);
                    continue;
                }
                for (int f = 0; f < FieldCount; ++f)
                    if (SameTextAscii(column, ExportTag(f)))
                        back.SetFieldValue(f, value.contains(QStringLiteral("<br />")) ? QString(value).replace(QStringLiteral("<br />"), QStringLiteral("\r\n")) : value);
            }
            for (int f = 0; f < FieldCount; ++f)
                EXPECT_EQ(back.GetFieldValue(f, false), original.GetFieldValue(f, false)) << "game " << original.number() << " field " << f;
            EXPECT_EQ(back.pictureName().isEmpty(), original.pictureName().isEmpty());
            ++rows;
        }
        EXPECT_EQ(rows, list.Count());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("export"));
}
