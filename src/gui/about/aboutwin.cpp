/*
 * Builds the About dialog: logo, title and version, a panel of scrolling credits, contact links,
 * and buttons for help and for a list of component versions. Its texts come from a MessageList
 * seeded with defaultMessages() and read by position through Msg. ComponentVersions() gathers the
 * program, the command-line tool and the libraries, and VersionsText() turns them into lines for a
 * message box. CreditsScroller draws the credit lines and moves them up one pixel on each timer
 * tick.
 */
#include "gui/about/aboutwin.h"

#include "catalog/appinfo.h"
#include "catalog/localeutil.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <pugixml.hpp>

#if __has_include(<Qsci/qsciglobal.h>)
#include <Qsci/qsciglobal.h>
#endif

namespace vgc {

namespace {

// Each value is a position in defaultMessages(), so the two must keep the same order.
enum Msg { MsgVersionLine, MsgCopyHint, MsgUnreadable, MsgCredits, MsgLibraryLine };

QStringList defaultMessages()
{
    return {QStringLiteral("%s : version %s (%s)"), QStringLiteral("(press Ctrl+C if you want to copy these information to clipboard)"),
            QStringLiteral("Unable to read file information"),
            // The credits below the program's name; "|" ends a line.
            QStringLiteral("|Written by the Velmaris developers||Built with|Qt, QScintilla, pugixml, mdbtools||Icons|"
                           "the Breeze icon theme||Translations|French and German by the Velmaris team||"
                           "Thanks to everyone who reported a fault|or suggested an improvement."),
            QStringLiteral("%s : version %s")};
}

QString fileDate(const QString &path)
{
    const QFileInfo info(path);
    // Short format in the user's locale, or empty text when the file is missing.
    return info.exists() ? userLocale().locale.toString(info.lastModified(), QLocale::ShortFormat) : QString();
}

} // namespace

QList<ComponentVersion> ComponentVersions()
{
    QList<ComponentVersion> list;
    const QString program = ProgramPath();
    // A missing file gets no version, so VersionsText() shows it as unreadable; entries with a
    // date get the full version line, and entries without one get the library line.
    list.append({QFileInfo(program).fileName(), QFileInfo::exists(program) ? Version() : QString(), fileDate(program), QStringLiteral("GPL-3.0-or-later")});
    // The command-line tool is built with the program and installed beside it.
    const QString cli = QFileInfo(program).dir().filePath(QStringLiteral("velmaris-cli"));
    list.append({QStringLiteral("velmaris-cli"), QFileInfo::exists(cli) ? Version() : QString(), fileDate(cli), QStringLiteral("GPL-3.0-or-later")});
    list.append({QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QString(), QStringLiteral("LGPL-3.0-only")});
#ifdef QSCINTILLA_VERSION_STR
    list.append({QStringLiteral("QScintilla"), QStringLiteral(QSCINTILLA_VERSION_STR), QString(), QStringLiteral("GPL-3.0-only")});
#else
    list.append({QStringLiteral("QScintilla"), QString(), QString(), QStringLiteral("GPL-3.0-only")});
#endif
    // For a PUGIXML_VERSION of 1140 this gives "1.14".
    list.append({QStringLiteral("pugixml"), QStringLiteral("%1.%2").arg(PUGIXML_VERSION / 1000).arg(PUGIXML_VERSION % 1000 / 10), QString(),
                 QStringLiteral("MIT")});
#ifdef VGC_MDBTOOLS_VERSION
    list.append({QStringLiteral("mdbtools"), QStringLiteral(VGC_MDBTOOLS_VERSION), QString(), QStringLiteral("LGPL-2.0-or-later")});
#else
    list.append({QStringLiteral("mdbtools"), QString(), QString(), QStringLiteral("LGPL-2.0-or-later")});
#endif
#ifdef VGC_KEYCHAIN_VERSION
    list.append({QStringLiteral("QtKeychain"), QStringLiteral(VGC_KEYCHAIN_VERSION), QString(), QStringLiteral("BSD-3-Clause")});
#else
    list.append({QStringLiteral("QtKeychain"), QString(), QString(), QStringLiteral("BSD-3-Clause")});
#endif
    return list;
}

CreditsScroller::CreditsScroller(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Scroll"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setMinimumHeight(110);
    // Each 70 ms tick moves the text up one pixel, about 14 pixels a second.
    m_timer->setInterval(70);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_offset;
        update();
    });
    m_timer->start();
}

void CreditsScroller::setLines(const QStringList &lines)
{
    m_lines = lines;
    // Restarting at zero brings new text back to its starting position near the top.
    m_offset = 0;
    update();
}

bool CreditsScroller::running() const
{
    return m_timer->isActive();
}

void CreditsScroller::stop()
{
    m_timer->stop();
}

void CreditsScroller::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const int lineHeight = p.fontMetrics().height() + 2;
    // One cycle covers every line plus the panel's height, so the last line leaves the top before
    // the first one comes back in at the bottom.
    const int total = int(m_lines.size()) * lineHeight + height();
    // The first line starts near the top, so the window never opens on an empty panel.
    const int shift = total > 0 ? (m_offset + height() - lineHeight / 2) % total : 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        const int y = height() + i * lineHeight - shift;
        // Lines wholly above or below the panel are skipped.
        if (y + lineHeight < 0 || y > height())
            continue;
        p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_lines[i]);
    }
}

AboutWin::AboutWin(QWidget *parent)
    : BaseDlg(parent)
    , m_messages(new MessageList(this, defaultMessages()))
    , m_scroll(new CreditsScroller(this))
{
    setObjectName(QStringLiteral("AboutWin"));
    setWindowTitle(QStringLiteral("About this program"));
    setHelpContext(1010);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto *title = new QLabel(ProgramName(), this);
    title->setObjectName(QStringLiteral("LTitle"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto *version = new QLabel(QStringLiteral("Version %1 (%2)").arg(Version(), BuildDate()), this);
    version->setObjectName(QStringLiteral("LVersion"));
    version->setProperty("noTranslate", true);
    m_scroll->setLines(CreditLines());

    // A caption and its link, apart, so that language files touch only the caption.
    const auto link = [this](const char *captionName, const QString &caption, const char *name, const QString &target) {
        auto *row = new QHBoxLayout;
        auto *c = new QLabel(caption, this);
        c->setObjectName(QLatin1String(captionName));
        // The shown text is the target after its first ":" with "//" removed: a mailto target
        // shows the bare address, and a web target shows its host part.
        auto *l = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target, target.section(u':', 1).remove(QStringLiteral("//"))), this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextBrowserInteraction);
        connect(l, &QLabel::linkActivated, this, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
        row->addWidget(c);
        row->addWidget(l, 1);
        return row;
    };
    QHBoxLayout *mail = link("LMail", QStringLiteral("Contact:"), "EMail", QStringLiteral("mailto:") + MaintainerMail());
    QHBoxLayout *site = link("LSite", QStringLiteral("Website:"), "ESite", QStringLiteral("https://velmaris.org"));
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(logo);
    auto *titles = new QVBoxLayout;
    titles->addWidget(title);
    titles->addWidget(version);
    head->addLayout(titles, 1);
    layout->addLayout(head);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(mail);
    layout->addLayout(site);

    QPushButton *credits = setupButton(1, QStringLiteral("&Credits..."));
    credits->setObjectName(QStringLiteral("BtnCredits"));
    QPushButton *versions = setupButton(2, QStringLiteral("&Versions..."));
    versions->setObjectName(QStringLiteral("BtnVersions"));
    QPushButton *close = setupButton(3, QStringLiteral("Close"), QDialog::Rejected, true);
    close->setObjectName(QStringLiteral("BtnClose"));
    // The Credits button opens help at the dialog's own help context.
    connect(credits, &QPushButton::clicked, this, [this] { ShowHelp(helpContext()); });
    connect(versions, &QPushButton::clicked, this, &AboutWin::ShowVersions);
    resize(420, 360);
}

AboutWin::~AboutWin()
{
    // Stops the timer before the scroller and its timer are destroyed with the dialog's children.
    m_scroll->stop();
}

QString AboutWin::VersionsText() const
{
    QStringList lines;
    for (const ComponentVersion &c : ComponentVersions()) {
        QString line;
        // Three forms: no version gives the unreadable message, no date gives the shorter library
        // line, and both give the full line with the date; a licence is added in parentheses.
        if (c.version.isEmpty())
            line = QStringLiteral("%1 - %2").arg(c.name, m_messages->at(MsgUnreadable));
        else if (c.date.isEmpty()) // a library: its own version, not our build date
            line = FillMessage(m_messages->at(MsgLibraryLine), {c.name, c.version});
        else
            line = FillMessage(m_messages->at(MsgVersionLine), {c.name, c.version, c.date});
        lines << (c.licence.isEmpty() ? line : line + QStringLiteral(" (") + c.licence + u')');
    }
    lines << QString() << m_messages->at(MsgCopyHint);
    return lines.join(u'\n');
}

QStringList AboutWin::CreditLines() const
{
    // The program's name is the first line, followed by the credits message split on "|".
    return QStringList{ProgramName()} + m_messages->at(MsgCredits).split(u'|');
}

void AboutWin::TranslateWindow()
{
    BaseDlg::TranslateWindow();
    // The scroller holds its own copy of the lines, so it is refilled after
    // BaseDlg::TranslateWindow() has run; setLines() also restarts the scroll.
    m_scroll->setLines(CreditLines());
}

void AboutWin::ShowVersions()
{
    QString text;
    {
        // The busy cursor is scoped to the inner block, so it is gone before the message box
        // opens.
        BusyCursor busy;
        text = VersionsText();
    }
    MessageBox(text, MsgInformation, {BtnOk});
}

} // namespace vgc
