/*
 * Tests the CSV importer in several ways. ParseRows runs on raw bytes against a list of tricky
 * cases, once whole and once cut into small read chunks. Other tests cover column assignment from
 * headers through FillPreview, ConvertValue's line-break replacement, PreviewTable used as a Qt
 * item model, and a large file where only part of the text is held and the rest is read again from
 * disk. Each helper and test builds its own engine and table, so options set for one case never
 * carry into the next.
 */
#include "testutil.h"

#include "catalog/gamelist.h"
#include "importing/csvengine.h"
#include "importing/importjob.h"
#include "importing/previewtable.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vgc;

namespace {

// A CsvCase is one input, the delim and quote option strings to use, and the rows expected; name
// labels a failing case.
struct CsvCase
{
    const char *name;
    QByteArray input;
    const char *delim;
    const char *quote;
    Rows expected;
};

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Only delim and quote are set, so every other option keeps the engine's default. rowsOf turns the
// table into plain cells for comparison.
Rows parse(const QByteArray &bytes, const char *delim, const char *quote)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    engine.options().delim = s(delim);
    engine.options().quote = s(quote);
    PreviewTable table;
    engine.ParseRows(bytes, table);
    return rowsOf(table);
}

} // namespace

static const std::vector<CsvCase> &trickyCases()
{
    // An empty quote string turns quoting off. A line break inside quotes comes back as CR LF,
    // blank lines of any ending make no row while a quoted empty cell does, and a quote that never
    // closes ends its record at the next break.
    static const std::vector<CsvCase> cases = {
        {"quoted delimiter", "a,\"b,c\",d", ",", "\"", {{s("a"), s("b,c"), s("d")}}},
        {"doubled quote", "\"x\"\"y\"", ",", "\"", {{s("x\"y")}}},
        {"empty quoted field", "\"\",x", ",", "\"", {{s(""), s("x")}}},
        {"no final break, one field", "a,b\nc", ",", "\"", {{s("a"), s("b")}, {s("c")}}},
        {"CR LF is one break", "a,b\r\nc,d\r\n", ",", "", {{s("a"), s("b")}, {s("c"), s("d")}}},
        {"LF LF disappears", "a\n\nb", ",", "", {{s("a")}, {s("b")}}},
        {"blank lines of any ending are no rows", "a\r\n\r\n\r\nb\n\n\nc\r\r\rd\r\n\r\n", ",", "",
         {{s("a")}, {s("b")}, {s("c")}, {s("d")}}},
        {"a quoted empty cell is a row", "a\r\n\"\"\r\nb", ",", "\"", {{s("a")}, {s("")}, {s("b")}}},
        {"lone CR breaks", "a\rb", ",", "", {{s("a")}, {s("b")}}},
        {"quoted cell spans lines", "\"a\nb\",c", ",", "\"", {{s("a\r\nb"), s("c")}}},
        {"spreadsheet cell with CR LF and quotes", "\"one\r\n\"\"two\"\"\",x\r\ny,z\r\n", ",", "\"",
         {{s("one\r\n\"two\""), s("x")}, {s("y"), s("z")}}},
        {"quote never closes: its record ends at the break", "\"a,b\nc,d\ne,f", ",", "\"",
         {{s("a,b")}, {s("c"), s("d")}, {s("e"), s("f")}}},
        {"a quote inside later text does not close", "\"a\nb \"c\" d,e\nf,g", ",", "\"",
         {{s("a")}, {s("b c d"), s("e")}, {s("f"), s("g")}}},
        {"stray quote outside quotes is dropped", "ab\"c,d", ",", "\"", {{s("abc"), s("d")}}},
        {"quote at the very end", "ab\"", ",", "\"", {{s("ab")}}},
        {"trailing delimiter", "a,\n", ",", "", {{s("a"), s("")}}},
        {"tab by default name", "a\tb\n", "[tab]", "", {{s("a"), s("b")}}},
        {"no quote character", "\"a\",b", ";", "", {{s("\"a\",b")}}},
        {"lone line break", "\r\n", ",", "", {}},
        {"empty file", "", ",", "", {}},
        {"Windows-1252 text", "caf\xE9,\x80", ",", "", {{s("caf\xC3\xA9"), s("\xE2\x82\xAC")}}},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,b", ",", "", {{s("\xC3\xA9t\xC3\xA9"), s("b")}}},
    };
    return cases;
}

TEST(CsvParse, TrickyInputs)
{
    for (const CsvCase &c : trickyCases())
        EXPECT_EQ(parse(c.input, c.delim, c.quote), c.expected) << c.name;
}

class CsvAssign : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        m_file = testData(QStringLiteral("headers.csv"));
        // These options are shared; each test adds its own header options before FillPreview.
        engine.options().delim = QStringLiteral(",");
        engine.options().quote = QStringLiteral("\"");
    }
    QString m_file;
    ImportEngineCsv engine{QStringLiteral("CSV Text / Excel")};
    PreviewTable table;
};

TEST_F(CsvAssign, HeadersByDisplayOrAttributeName)
{
    engine.options().firstLineHeaders = true;
    FillPreview(engine, m_file, table);
    // Original Title | url | Formatted Title | Picture | description | Bogus
    EXPECT_EQ(tagsOf(table), (std::vector<int>{OriginalTitle, URL, NoTag, PictureTag, Description, NoTag}));
    EXPECT_EQ(table.column(0).caption, QStringLiteral("Original Title"));
    EXPECT_EQ(table.column(1).caption, QStringLiteral("URL"));
    EXPECT_EQ(table.column(3).caption, QStringLiteral("Picture"));
    // A column without a field has an empty caption, yet its header data still shows the file's
    // own text (column 5 below).
    EXPECT_TRUE(table.column(2).caption.isEmpty());
    EXPECT_EQ(table.column(0).width, 75);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.cell(0, 0), QStringLiteral("Doom"));
    // The quoted cell keeps its comma, and its line break becomes CR LF.
    EXPECT_EQ(table.cell(0, 4), QStringLiteral("Demons,\r\non Mars"));
    // The headers that name no field are what the user is told about.
    EXPECT_EQ(table.UnassignedColumns(), (QStringList{QStringLiteral("Formatted Title"), QStringLiteral("Bogus")}));
    EXPECT_EQ(table.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Bogus"));
}

TEST_F(CsvAssign, HeaderRowDroppedWithoutAutoAssign)
{
    engine.options().firstLineHeaders = true;
    engine.options().autoAssign = false;
    FillPreview(engine, m_file, table);
    // Even with auto-assign off, the header row is still dropped, leaving 2 rows, but no column
    // gets a field.
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_FALSE(table.AnyColumnAssigned());
}

TEST_F(CsvAssign, NoHeadersKeepsFirstRow)
{
    FillPreview(engine, m_file, table);
    // Without the header option, the header line counts as data, which makes 3 rows.
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_FALSE(table.AnyColumnAssigned());
    EXPECT_EQ(table.ColumnCount(), 6);
}

TEST_F(CsvAssign, TranslatedPictureHeader)
{
    engine.options().firstLineHeaders = true;
    engine.options().pictureWord = QStringLiteral("Bild");
    FillPreview(engine, m_file, table);
    // Once the picture word is "Bild", the "Picture" header is treated like any other unmatched
    // header.
    EXPECT_EQ(table.column(3).tag, NoTag); // "Picture" is no longer the word
}

TEST(CsvConvert, LinebreaksOnlyInLongTexts)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    engine.options().linebreaks = QStringLiteral("|");
    // The marker is replaced only for long text fields such as Description and Comments, not for
    // Series. A marker of several characters is replaced at every occurrence, the trailing one
    // included, and an empty marker turns replacement off.
    EXPECT_EQ(engine.ConvertValue(Description, QStringLiteral("one|two")), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(engine.ConvertValue(Series, QStringLiteral("one|two")), QStringLiteral("one|two"));
    engine.options().linebreaks = QStringLiteral("\\n");
    EXPECT_EQ(engine.ConvertValue(Comments, QStringLiteral("a\\nb\\n")), QStringLiteral("a\r\nb\r\n"));
    engine.options().linebreaks.clear();
    EXPECT_EQ(engine.ConvertValue(Comments, QStringLiteral("a|b")), QStringLiteral("a|b"));
}

TEST(CsvPreview, EmptyFileNameChangesNothingAndMissingFileFails)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    PreviewTable table;
    table.AddRow(QStringLiteral("kept"));
    // An empty file name leaves the table as it was, with the kept row still in it.
    FillPreview(engine, QString(), table);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_THROW(FillPreview(engine, QStringLiteral("/nonexistent/x.csv"), table), ImportError);
}

TEST_F(CsvAssign, PreviewAsItemModel)
{
    engine.options().firstLineHeaders = true;
    FillPreview(engine, m_file, table);
    QAbstractItemModel &model = table;
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Doom"));
    // Rows start checked. Unchecking one through setData updates the row and CheckedCount.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(table.row(1).checked);
    EXPECT_EQ(table.CheckedCount(), 1);
    // TagRole on a column header returns that column's field tag.
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, PreviewTable::TagRole).toInt(), PictureTag);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("URL"));
}

// Read a few bytes at a time, every seam between chunks (inside a CR LF, a quoted line break, a
// UTF-8 character, a doubled quote) gives the same rows.
TEST(CsvParse, ChunkSeamsChangeNothing)
{
    // Chunks of 1, 2, 3 and 5 bytes put a seam at every position of the short inputs, multi-byte
    // sequences included.
    for (qint64 chunk : {1, 2, 3, 5}) {
        for (const CsvCase &c : trickyCases()) {
            ImportEngineCsv engine(QStringLiteral("CSV"));
            engine.options().delim = s(c.delim);
            engine.options().quote = s(c.quote);
            engine.SetReadChunk(chunk);
            PreviewTable table;
            engine.ParseRows(c.input, table);
            EXPECT_EQ(rowsOf(table), c.expected) << c.name << ", chunks of " << chunk;
        }
    }
}

// A large file: the table holds its first rows and reads the others again from the file, by
// position when shown and one after the other when imported.
class CsvLargeFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The file starts with a byte order mark and a header line, then 60 rows. Rows 7, 14, …,
        // 56 end with a quoted two-line cell and a blank line, rows 11, 22, 33, 44 and 55 end with
        // a bare LF after a multi-byte character, and the rest end with CR LF.
        QByteArray text = "\xEF\xBB\xBFOriginal Title;Note\r\n";
        for (int i = 1; i <= 60; ++i) {
            text += "G\xC3\xA9me " + QByteArray::number(i) + ";";
            if (i % 7 == 0)
                text += "\"two\r\nlines; \"\"quoted\"\"\"\r\n\r\n"; // a break inside quotes, then a blank line
            else if (i % 11 == 0)
                text += "\xE2\x82\xAC " + QByteArray::number(i) + "\n";
            else
                text += "plain\r\n";
        }
        m_file = m_dir.filePath(QStringLiteral("large.csv"));
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // held is how much text the engine keeps in memory; chunk is the size of each read.
    void read(ImportEngineCsv &engine, PreviewTable &table, qsizetype held, qint64 chunk) const
    {
        engine.options().delim = QStringLiteral(";");
        engine.options().quote = QStringLiteral("\"");
        engine.options().firstLineHeaders = true;
        engine.SetHeldText(held);
        engine.SetReadChunk(chunk);
        FillPreview(engine, m_file, table);
    }
    // ForEachRow must hand over indexes in order, starting at 0, which the EXPECT checks at each
    // step.
    static Rows visited(const PreviewTable &table)
    {
        Rows rows;
        table.ForEachRow([&rows](int r, const PreviewRow &row) {
            EXPECT_EQ(r, int(rows.size()));
            rows.push_back(row.cells);
        });
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(CsvLargeFile, RowsNotHeldReadAgainAsTheyWere)
{
    ImportEngineCsv whole(QStringLiteral("CSV"));
    PreviewTable all;
    // Holding 1 GiB with 1 MiB reads keeps the whole file, and this gives the reference rows.
    read(whole, all, qsizetype(1) << 30, 1 << 20);
    ASSERT_EQ(all.RowCount(), 60);
    // Row index 6 is game 7, whose quoted cell has its doubled quotes undone and its line break as
    // CR LF.
    EXPECT_EQ(all.cell(6, 1), QStringLiteral("two\r\nlines; \"quoted\""));
    EXPECT_EQ(all.cell(10, 1), QString::fromUtf8("\xE2\x82\xAC 11"));

    for (qint64 chunk : {qint64(3), qint64(1) << 20}) {
        ImportEngineCsv engine(QStringLiteral("CSV"));
        PreviewTable table;
        // Holding 40 keeps only the start of the text; the other rows must be read again and still
        // match the reference, with tiny chunks and with large ones.
        read(engine, table, 40, chunk);
        EXPECT_EQ(table.RowCount(), 60);
        EXPECT_EQ(table.ColumnCount(), 2);
        EXPECT_EQ(table.column(0).tag, OriginalTitle) << "the header row is still read and dropped";
        EXPECT_EQ(rowsOf(table), rowsOf(all)) << "by position, chunks of " << chunk;
        EXPECT_EQ(visited(table), rowsOf(all)) << "in order, chunks of " << chunk;
        EXPECT_EQ(table.cell(59, 0), QString::fromUtf8("G\xC3\xA9me 60"));
    }
}

TEST_F(CsvLargeFile, ImportTakesEveryCheckedRowAndRefusesAChangedFile)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    PreviewTable table;
    read(engine, table, 40, 1 << 20);
    // Column 0 already feeds Original Title from its header; column 1 is assigned to Comments by
    // hand.
    AssignColumn(table, 1, Comments, engine.options());
    // Unchecking rows 0 and 50 (games 1 and 51) leaves 58. Games 2 to 50 then sit at indexes 0 to
    // 48 and game 52 at 49, and index 5 holds game 7 with its two-line note.
    table.SetChecked(0, false);
    table.SetChecked(50, false);
    GameList list;
    ASSERT_EQ(ImportInto(list, table, engine, QString(), m_file), 58);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QString::fromUtf8("G\xC3\xA9me 2"));
    EXPECT_EQ(list.GameAt(48).text(OriginalTitle), QString::fromUtf8("G\xC3\xA9me 50"));
    EXPECT_EQ(list.GameAt(49).text(OriginalTitle), QString::fromUtf8("G\xC3\xA9me 52"));
    EXPECT_EQ(list.GameAt(5).text(Comments), QStringLiteral("two\r\nlines; \"quoted\""));

    // Changed under the preview: nothing is imported rather than other rows than were shown.
    QFile f(m_file);
    // Appending to the file changes it after the preview, so ImportInto throws and leaves the list
    // empty.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("more;rows\r\n");
    f.close();
    GameList other;
    EXPECT_THROW(ImportInto(other, table, engine, QString(), m_file), ImportError);
    EXPECT_EQ(other.Count(), 0);
}
