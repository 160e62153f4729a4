/*
 * Builds the catalog properties dialog: read-only details taken from the file's header, an
 * editable encoding for the XML header, and the owner's name, mail, site and description. The
 * constructor fills the owner boxes from the catalog's properties when a catalog is given, and
 * accept writes them back before closing, so Cancel leaves the catalog as it was. The mail and
 * site rows carry tool buttons that pass their text to the desktop's URL handler. LoadOptions and
 * SaveOptions keep the window size in the settings, and Properties runs the dialog modally and
 * reports whether it was accepted.
 */
#include "gui/properties/propertieswin.h"

#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "gui/game/formwidgets.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vgc {

// Every widget is created with the dialog as parent, so Qt deletes them with it and the pointer
// fields stay valid for the dialog's whole life.
PropertiesWin::PropertiesWin(const QString &filePath, GameList *catalog, QWidget *parent)
    : BaseDlg(parent)
    , m_catalog(catalog)
    , m_fileName(new QLineEdit(this))
    , m_fileSize(new QLineEdit(this))
    , m_fileVersion(new QLineEdit(this))
    , m_encoding(new QComboBox(this))
    , m_owner(new QLineEdit(this))
    , m_mail(new QLineEdit(this))
    , m_site(new QLineEdit(this))
    , m_description(new QPlainTextEdit(this))
{
    // Fixed object names identify each widget apart from its caption, which translation can
    // change.
    setObjectName(QStringLiteral("PropertiesWin"));
    setHelpContext(1130);
    setWindowTitle(tr("Catalog properties"));
    m_fileName->setObjectName(QStringLiteral("EFileName"));
    m_fileSize->setObjectName(QStringLiteral("EFileSize"));
    m_fileVersion->setObjectName(QStringLiteral("EFileVersion"));
    m_encoding->setObjectName(QStringLiteral("EEncoding"));
    m_owner->setObjectName(QStringLiteral("EOwnerName"));
    m_mail->setObjectName(QStringLiteral("EOwnerMail"));
    m_site->setObjectName(QStringLiteral("EOwnerSite"));
    m_description->setObjectName(QStringLiteral("EDescription"));
    // The file details can be selected and copied but not changed; they describe the file and are
    // never written back.
    for (QLineEdit *e : {m_fileName, m_fileSize, m_fileVersion})
        e->setReadOnly(true);
    // Editable, so any encoding name can be typed; the list only offers common ones, and a catalog
    // value missing from it still shows through setEditText.
    m_encoding->setEditable(true);
    m_encoding->addItems({QStringLiteral("us-ascii"), QStringLiteral("windows-1250"), QStringLiteral("windows-1251"), QStringLiteral("windows-1252"),
                          QStringLiteral("windows-1255"), QStringLiteral("windows-1256"), QStringLiteral("iso-8859-1"), QStringLiteral("iso-8859-2"),
                          QStringLiteral("iso-8859-6"), QStringLiteral("iso-8859-8"), QStringLiteral("iso-8859-9"), QStringLiteral("koi8-r"),
                          QStringLiteral("koi8-u"), QStringLiteral("shift_jis"), QStringLiteral("big5"), QStringLiteral("gb2312"),
                          QStringLiteral("tis-620")});

    // File details.
    m_fileName->setText(filePath);
    // An empty path skips reading the file and uses a default-constructed header info instead.
    const FileHeaderInfo info = filePath.isEmpty() ? FileHeaderInfo{} : ReadFileHeader(filePath);
    const QString na = tr("N/A");
    // A size below 0 means no header was read, and then both size and format show N/A; otherwise
    // the size is grouped by the user's locale, for example 1234567 as 1,234,567 in an English
    // locale.
    m_fileSize->setText(info.size >= 0 ? userLocale().locale.toString(info.size) : na);
    m_fileVersion->setText(info.size >= 0 ? info.text : na);
    for (QLineEdit *e : {m_fileName, m_fileVersion})
        e->setCursorPosition(0); // the start of a long path says more than its end
    auto *fileGroup = new QGroupBox(tr("File"), this);
    fileGroup->setObjectName(QStringLiteral("GrpFile"));
    auto *fileForm = new QFormLayout(fileGroup);
    // Named captions, so language files reach them.
    const auto namedLabel = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    fileForm->addRow(namedLabel("LFileName", tr("Name:")), m_fileName);
    fileForm->addRow(namedLabel("LFileSize", tr("Size:")), m_fileSize);
    fileForm->addRow(namedLabel("LFileVersion", tr("Format:")), m_fileVersion);

    auto *xmlGroup = new QGroupBox(tr("XML header"), this);
    xmlGroup->setObjectName(QStringLiteral("GrpXml"));
    auto *xmlForm = new QFormLayout(xmlGroup);
    xmlForm->addRow(namedLabel("LEncoding", tr("Encoding:")), m_encoding);

    // Owner information, with buttons that open the mail and web addresses.
    auto withButton = [this](QLineEdit *edit, const char *name, const char *icon, const QString &tip, auto open) {
        // Each row gives the edit all spare width and puts a small tool button beside it, wired to
        // the given `open` callable.
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(edit, 1);
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(tip);
        // The dialog is the connection's context, so the callable is dropped together with the
        // dialog.
        connect(b, &QToolButton::clicked, this, open);
        row->addWidget(b);
        return row;
    };
    auto *ownerGroup = new QGroupBox(tr("Owner Information"), this);
    ownerGroup->setObjectName(QStringLiteral("GrpOwner"));
    auto *ownerForm = new QFormLayout(ownerGroup);
    ownerForm->addRow(namedLabel("LOwnerName", tr("Name:")), m_owner);
    ownerForm->addRow(namedLabel("LOwnerMail", tr("E-mail:")), withButton(m_mail, "BtnMail", "mail-send", tr("Send a mail"), [this] {
                          // An empty box does nothing; otherwise the text gets the mailto: scheme
                          // so the desktop opens a mail client.
                          if (!m_mail->text().isEmpty())
                              openLink(QStringLiteral("mailto:") + m_mail->text());
                      }));
    ownerForm->addRow(namedLabel("LOwnerSite", tr("Website:")), withButton(m_site, "BtnSite", "globe", tr("Go to URL"), [this] {
                          if (!m_site->text().isEmpty())
                              openLink(m_site->text());
                      }));
    ownerForm->addRow(namedLabel("LDescription", tr("Description:")), m_description);

    // Without a catalog the owner boxes stay empty and accept writes nothing.
    if (m_catalog) {
        const GameProperties &p = m_catalog->Properties();
        m_encoding->setEditText(p.Encoding);
        m_owner->setText(p.Owner);
        m_mail->setText(p.Mail);
        m_site->setText(p.Site);
        // The description is converted with MemoText for the editor, and accept converts it with
        // StoredText when saving.
        m_description->setPlainText(MemoText(p.Description));
    }

    // Save is wired to accept, which copies the boxes into the catalog before the base class
    // closes the dialog.
    QPushButton *save = setupButton(1, tr("&Save"), -1, true);
    setupButton(2, tr("Cancel"), QDialog::Rejected);
    connect(save, &QPushButton::clicked, this, &PropertiesWin::accept);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fileGroup);
    layout->addWidget(xmlGroup);
    // Only the owner group gets stretch, so extra height goes to the description box.
    layout->addWidget(ownerGroup, 1);
    resize(400, 350);
}

void PropertiesWin::openLink(const QString &url)
{
    // fromUserInput adds a scheme to text such as a bare host name; text that still yields no
    // valid URL is ignored.
    const QUrl target = QUrl::fromUserInput(url);
    if (target.isValid())
        QDesktopServices::openUrl(target);
}

void PropertiesWin::accept()
{
    if (m_catalog) {
        // All five fields are written whether changed or not; the encoding is the combo's current
        // text, typed or picked.
        GameProperties &p = m_catalog->Properties();
        p.Owner = m_owner->text();
        p.Site = m_site->text();
        p.Mail = m_mail->text();
        p.Description = StoredText(m_description->toPlainText());
        p.Encoding = m_encoding->currentText();
    }
    // The base accept runs after the catalog is updated, so the caller sees the new properties
    // once exec returns.
    BaseDlg::accept();
}

void PropertiesWin::LoadOptions()
{
    const WindowSize &size = settings().Properties;
    restoreSize(size.WindowWidth, size.WindowHeight, 1);
}

void PropertiesWin::SaveOptions()
{
    WindowSize &size = settings().Properties;
    int state = 1;
    storeSize(size.WindowWidth, size.WindowHeight, state);
}

bool Properties(const QString &filePath, GameList *catalog, QWidget *parent)
{
    // The dialog lives on the stack; exec blocks until it closes, and Accepted comes from Save.
    PropertiesWin win(filePath, catalog, parent);
    return win.exec() == QDialog::Accepted;
}

} // namespace vgc
