#include "testutil.h"

#include "importing/csvengine.h"
#include "importing/previewtable.h"

using namespace vgc;

namespace {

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

TEST(CsvParse, TrickyInputs)
{
    const CsvCase cases[] = {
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
    for (const CsvCase &c : cases)
        EXPECT_EQ(parse(c.input, c.delim, c.quote), c.expected) << c.name;
}

class CsvAssign : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        m_file = testData(QStringLiteral("headers.csv"));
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
    EXPECT_TRUE(table.column(2).caption.isEmpty());
    EXPECT_EQ(table.column(0).width, 75);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.cell(0, 0), QStringLiteral("Doom"));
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
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_FALSE(table.AnyColumnAssigned());
}

TEST_F(CsvAssign, NoHeadersKeepsFirstRow)
{
    FillPreview(engine, m_file, table);
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_FALSE(table.AnyColumnAssigned());
    EXPECT_EQ(table.ColumnCount(), 6);
}

TEST_F(CsvAssign, TranslatedPictureHeader)
{
    engine.options().firstLineHeaders = true;
    engine.options().pictureWord = QStringLiteral("Bild");
    FillPreview(engine, m_file, table);
    EXPECT_EQ(table.column(3).tag, NoTag); // "Picture" is no longer the word
}

TEST(CsvConvert, LinebreaksOnlyInLongTexts)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    engine.options().linebreaks = QStringLiteral("|");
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
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(table.row(1).checked);
    EXPECT_EQ(table.CheckedCount(), 1);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, PreviewTable::TagRole).toInt(), PictureTag);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("URL"));
}
