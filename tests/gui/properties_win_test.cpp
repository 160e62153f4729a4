/*
 * Checks the catalog properties dialog in two cases. With no file name, it shows N/A for size and
 * version, preloads the owner and encoding from the list's properties, and on accept writes the
 * edited fields back, with the description's line breaks turned into CRLF. With a real file, it
 * shows the path, the byte size formatted in the user's locale, and the file's first line as the
 * version, cut at 65 characters. A path that does not exist gives N/A again.
 */
#include "guitest.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "game_testutil.h"
#include "gui/properties/propertieswin.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace vgc;
using namespace vgc::test;

namespace {

TEST(PropertiesWin, UnnamedCatalogShowsNotAvailableAndStillSaves)
{
    GameList list;
    list.Properties().Owner = QStringLiteral("Old");
    // An empty path leaves nothing to read, so size and version fall back to N/A while the owner
    // still comes from `list`.
    PropertiesWin win(QString(), &list);
    EXPECT_EQ(child<QLineEdit>(win, "EFileSize")->text(), QStringLiteral("N/A"));
    EXPECT_EQ(child<QLineEdit>(win, "EFileVersion")->text(), QStringLiteral("N/A"));
    EXPECT_EQ(child<QLineEdit>(win, "EOwnerName")->text(), QStringLiteral("Old"));
    // Only Owner was set on the properties, so the encoding shown is the dialog's own default.
    EXPECT_EQ(child<QComboBox>(win, "EEncoding")->currentText(), QStringLiteral("iso-8859-1"));

    typeInto(child<QWidget>(win, "EOwnerName"), QStringLiteral("Ann"));
    typeInto(child<QWidget>(win, "EOwnerMail"), QStringLiteral("ann@example.org"));
    typeInto(child<QWidget>(win, "EOwnerSite"), QStringLiteral("example.org"));
    child<QPlainTextEdit>(win, "EDescription")->setPlainText(QStringLiteral("two\nlines"));
    child<QComboBox>(win, "EEncoding")->setEditText(QStringLiteral("utf-8"));
    // The values are checked only after accept(), which is where the widgets' text is stored in
    // the list's properties.
    win.accept();
    const GameProperties &p = list.Properties();
    EXPECT_EQ(p.Owner, QStringLiteral("Ann"));
    EXPECT_EQ(p.Mail, QStringLiteral("ann@example.org"));
    EXPECT_EQ(p.Site, QStringLiteral("example.org"));
    // The editor's \n comes back as \r\n, so stored descriptions use CRLF line ends.
    EXPECT_EQ(p.Description, QStringLiteral("two\r\nlines"));
    EXPECT_EQ(p.Encoding, QStringLiteral("utf-8"));
}

TEST(PropertiesWin, ShowsFileSizeAndFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray body = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<GameCatalog>";
    // Padding makes the file larger than its first line, so the size check cannot pass by matching
    // the header length.
    body += QByteArray(2000, ' ');
    f.write(body);
    f.close();

    // No list is given, since only the file fields are under test here.
    PropertiesWin win(path, nullptr);
    EXPECT_EQ(child<QLineEdit>(win, "EFileName")->text(), path);
    EXPECT_EQ(child<QLineEdit>(win, "EFileSize")->text(), userLocale().locale.toString(qint64(body.size())));
    // The version is the first line without its CRLF.
    EXPECT_EQ(child<QLineEdit>(win, "EFileVersion")->text(), QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"));

    // A first line longer than 65 bytes is cut at 65.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Reopening with WriteOnly truncates the file, so it now holds only 100 bytes and no line
    // break.
    f.write(QByteArray(100, 'x'));
    f.close();
    PropertiesWin longLine(path, nullptr);
    EXPECT_EQ(child<QLineEdit>(longLine, "EFileVersion")->text().size(), 65);
    // A file that does not exist gives N/A, just as the unnamed catalog did.
    PropertiesWin missing(dir.filePath(QStringLiteral("missing.qvr")), nullptr);
    EXPECT_EQ(child<QLineEdit>(missing, "EFileSize")->text(), QStringLiteral("N/A"));
}

} // namespace
