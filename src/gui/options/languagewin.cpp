/*
 * Lets the user pick a language: a built-in English entry plus each file that ListLanguageFiles
 * finds, each shown with an icon, names and details. The details are version, authors and
 * comments, and the last two are rendered as rich text with clickable links. m_entries holds the
 * entries in load order, and each list row keeps its index into it as UserRole data, so sorting
 * rows by name never loses their entry. Choose fills the list, preselects the stored language,
 * runs the window and, on OK, stores the choice in Options.Language.File. LanguageOfLocale matches
 * the system locale's language name to a file.
 */
#include "gui/options/languagewin.h"

#include "catalog/appinfo.h"
#include "settings/settings.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Used in place of a file name for the built-in English entry, both in the list and in the stored
// option.
const char kBuiltIn[] = "n/a";

// Builds a list icon from the file's BMP bytes. Every pixel with the top-left pixel's colour
// becomes transparent, so the background around a flag disappears. Returns an empty icon when the
// bytes do not decode.
QIcon iconOf(const LanguageInfo &info)
{
    QImage image = QImage::fromData(info.iconBytes(), "BMP");
    if (image.isNull())
        return {};
    // Converted to ARGB32 so that pixels can be given an alpha of zero.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QIcon(QPixmap::fromImage(image));
}

// The built-in entry's flag: a plain white square with a red cross.
QIcon builtInIcon()
{
    QPixmap flag(16, 11);
    flag.fill(Qt::white);
    QPainter p(&flag);
    p.fillRect(7, 0, 3, 11, QColor(0xC8, 0x10, 0x2E));
    p.fillRect(0, 4, 16, 3, QColor(0xC8, 0x10, 0x2E));
    return QIcon(flag);
}

// Example: "a <link>x</link> b" gives "a <a href="x">x</a> b". An opening mark with no closing
// mark after it is kept as escaped plain text, together with everything that follows it.
QString linkify(const QString &text)
{
    // "<link>x</link>" marks a link; everything else is plain text.
    QString html;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("<link>"), pos, Qt::CaseInsensitive);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("</link>"), open, Qt::CaseInsensitive);
        if (close < 0) {
            html += text.mid(pos).toHtmlEscaped();
            break;
        }
        html += text.mid(pos, open - pos).toHtmlEscaped();
        // 6 and 7 are the lengths of "<link>" and "</link>". The marks are found
        // case-insensitively, but their lengths are the same in any case.
        const QString target = text.mid(open + 6, close - open - 6);
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), target.toHtmlEscaped());
        pos = close + 7;
    }
    return html;
}

} // namespace

LanguageWin::LanguageWin(QWidget *parent)
    : BaseDlg(parent)
    , m_list(new QTreeWidget(this))
    , m_version(new QLabel(this))
    , m_authors(new QLabel(this))
    , m_comments(new QLabel(this))
{
    setObjectName(QStringLiteral("LanguageWin"));
    setWindowTitle(QStringLiteral("Select a language"));
    setHelpContext(1110);
    m_list->setObjectName(QStringLiteral("LvLanguages"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Language"), QStringLiteral("Local name")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_version->setObjectName(QStringLiteral("EVersion"));
    m_authors->setObjectName(QStringLiteral("EAuthors"));
    m_comments->setObjectName(QStringLiteral("EComments"));
    // Every detail label lets its text be selected and its links be clicked.
    for (QLabel *l : {m_version, m_authors, m_comments}) {
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    m_authors->setTextFormat(Qt::RichText);
    m_comments->setTextFormat(Qt::RichText);
    // Author links are mail addresses and comment links are web addresses. openLink is told which
    // one it gets so it can add the matching scheme.
    connect(m_authors, &QLabel::linkActivated, this, [this](const QString &link) { openLink(link, true); });
    connect(m_comments, &QLabel::linkActivated, this, [this](const QString &link) { openLink(link, false); });

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    auto *details = new QFormLayout;
    const auto caption = [](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromLatin1(text));
        l->setObjectName(QLatin1String(name));
        return l;
    };
    details->addRow(caption("LVersion", "Version:"), m_version);
    details->addRow(caption("LAuthors", "Made by:"), m_authors);
    details->addRow(caption("LComments", "Comments:"), m_comments);
    layout->addLayout(details);

    QPushButton *ok = setupButton(1, QStringLiteral("OK"), QDialog::Accepted, true);
    ok->setObjectName(QStringLiteral("BtnOK"));
    setupButton(2, QStringLiteral("Cancel"), QDialog::Rejected);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &LanguageWin::showDetails);
    // A double click confirms the row like OK does.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
    resize(460, 400);
}

void LanguageWin::FillList()
{
    m_list->clear();
    // Rebuilt on each call, so rows and m_entries always match. The built-in entry is prepended,
    // which gives it index 0.
    m_entries = ListLanguageFiles();
    LanguageEntry english;
    english.fileName = QString::fromLatin1(kBuiltIn);
    english.info.Name = QStringLiteral("English (default)");
    english.info.LocalName = QStringLiteral("English");
    // English comes back at once (not only at the next start), so the description says no more.
    english.info.Comments = QStringLiteral("English internal default strings.");
    m_entries.prepend(english);
    for (int i = 0; i < m_entries.size(); ++i) {
        const LanguageEntry &e = m_entries[i];
        auto *item = new QTreeWidgetItem({e.info.Name, e.info.LocalName});
        // Index 0 is always the built-in English, which has no icon bytes of its own.
        item->setIcon(0, i == 0 ? builtInIcon() : iconOf(e.info));
        // The row remembers its entry's index, which the sort below cannot change.
        item->setData(0, Qt::UserRole, i);
        item->setToolTip(0, e.fileName);
        m_list->addTopLevelItem(item);
    }
    m_list->sortItems(0, Qt::AscendingOrder);
    // English is selected by default. Choose then moves the selection to the stored language when
    // it is found.
    SelectFile(english.fileName);
}

bool LanguageWin::SelectFile(const QString &fileName)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        // QList::value returns an empty entry for an index out of range, so a bad index simply
        // fails to match.
        if (m_entries.value(item->data(0, Qt::UserRole).toInt()).fileName == fileName) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            return true;
        }
    }
    return false;
}

QString LanguageWin::SelectedFile() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    // With no current row, the built-in English is reported.
    return item ? m_entries.value(item->data(0, Qt::UserRole).toInt()).fileName : QString::fromLatin1(kBuiltIn);
}

void LanguageWin::StoreChoice() const
{
    const QString file = SelectedFile();
    // Stored without folder or extension, so "fr.lng" becomes "fr". The built-in entry keeps its
    // "n/a" marker.
    settings().Options.Language.File = file == QLatin1String(kBuiltIn) ? file : QFileInfo(file).completeBaseName();
}

bool LanguageWin::Choose()
{
    FillList();
    const QString stored = settings().Options.Language.File;
    // The option holds the base name, so ".lng" is added back to match the file names. An unknown
    // name falls back to English, and an empty option leaves the English that FillList selected.
    if (!stored.isEmpty() && !SelectFile(stored + QStringLiteral(".lng")))
        SelectFile(QString::fromLatin1(kBuiltIn));
    if (exec() == QDialog::Accepted) {
        StoreChoice();
        return true;
    }
    // On cancel, a stored "?" is cleared so the option is left empty. Any other stored value stays
    // as it was.
    if (settings().Options.Language.File == QLatin1String("?"))
        settings().Options.Language.File.clear();
    return false;
}

QString LanguageWin::AuthorsHtml(const QString &authors)
{
    // Authors come as name|mail pairs: "A|m|B|" gives "A (link to m)<br>B<br>". A missing or blank
    // mail leaves the plain name. An empty string gives empty HTML, because the loop guard stops
    // before the single empty part.
    const QStringList parts = authors.split(u'|');
    QString html;
    for (qsizetype i = 0; i + 1 <= parts.size() && !authors.isEmpty(); i += 2) {
        const QString name = parts[i].toHtmlEscaped();
        const QString mail = parts.value(i + 1).trimmed();
        if (mail.isEmpty())
            html += name + QStringLiteral("<br>");
        else
            html += QStringLiteral("%1 (<a href=\"%2\">%3</a>)<br>").arg(name, mail.toHtmlEscaped(), mail.toHtmlEscaped());
    }
    return html;
}

QString LanguageWin::CommentsHtml(const QString &comments)
{
    // Each |-separated part becomes its own line, with its link marks turned into anchors.
    QStringList lines = comments.split(u'|');
    for (QString &line : lines)
        line = linkify(line);
    return lines.join(QStringLiteral("<br>"));
}

void LanguageWin::showDetails()
{
    const QTreeWidgetItem *item = m_list->currentItem();
    // No current row, or the built-in row at index 0, clears all three details.
    const int index = item ? item->data(0, Qt::UserRole).toInt() : 0;
    if (index <= 0) {
        m_version->clear();
        m_authors->clear();
        m_comments->clear();
        return;
    }
    const LanguageInfo &info = m_entries[index].info;
    m_version->setText(info.Version);
    m_authors->setText(AuthorsHtml(info.Authors));
    m_comments->setText(CommentsHtml(info.Comments));
}

void LanguageWin::openLink(const QString &link, bool mail)
{
    QString target = link;
    if (mail)
        target = QStringLiteral("mailto:") + link;
    else if (!link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        target = QStringLiteral("http://") + link;
    const QUrl url(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

QString LanguageOfLocale()
{
    // Compared case-insensitively with each file's language name; the first match wins. The base
    // name is returned because that is the form Options.Language.File stores.
    const QString wanted = QLocale::languageToString(QLocale::system().language());
    for (const LanguageEntry &e : ListLanguageFiles())
        if (e.info.Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QFileInfo(e.fileName).completeBaseName();
    return {};
}

} // namespace vgc
