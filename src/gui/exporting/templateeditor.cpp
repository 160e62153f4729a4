/*
 * Edits two HTML templates, Full and Individual, in one QsciScintilla editor by swapping their
 * texts in and out of it. Each template has a text slot in m_docs and its own FileManager, whose
 * new, open and save callbacks read and write that slot through SetText and Text. The editor holds
 * only the displayed template's text: storeEditor copies it back before a command, a switch or a
 * preview uses the slot, and loadEditor sets it with m_loading raised so the load does not count
 * as an edit. Previews are not rendered here: the Preview tab and the browser button emit
 * previewRequested, and the owner answers through ShowPreview. Recent files are kept newest first,
 * and their menu is rebuilt on every change.
 */
#include "gui/exporting/templateeditor.h"

#include "exporting/exportutil.h"
#include "exporting/htmltemplate.h"
#include "gui/common/filefilter.h"
#include "gui/common/filemanager.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "settings/settings.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QActionGroup>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Returns an auto-raised button; with an icon name it takes the theme icon and shows the text
// beside it, and without one it shows text only.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const char *icon = nullptr)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    if (icon) {
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setAutoRaise(true);
    return b;
}

// Written as description, then "|", then patterns; DialogFilter turns it into the filter of both
// the open and the save dialogs of each template.
const QString kHtmlFilter = QStringLiteral("HTML Files (*.html, *.htm)|*.html;*.htm");

} // namespace

// Member initializers create every child with this as parent, so Qt deletes them with the widget;
// the body then wires the editor, one FileManager per kind, the commands, the display switch, the
// export choice and the tag menu, and lays out a toolbar above the Template and Preview tabs.
TemplateEditor::TemplateEditor(QWidget *parent)
    : QWidget(parent)
    , m_editor(new QsciScintilla(this))
    , m_tabs(new QTabWidget(this))
    , m_preview(new QTextBrowser(this))
    , m_full(toolButton(this, "btnDisplayFull", tr("Full")))
    , m_individual(toolButton(this, "btnDisplayIndividual", tr("Individual")))
    , m_export(toolButton(this, "btnHTMLExport", QString(), "document-export"))
    , m_exportBoth(new QAction(tr("Export both"), this))
    , m_exportSelected(new QAction(tr("Export selected"), this))
    , m_fileLabel(new QLabel(this))
    , m_tagMenu(new QMenu(tr("&Insert Tag"), this))
    , m_recentMenu(new QMenu(tr("Recent templates"), this))
{
    setObjectName(QStringLiteral("TemplateEditor"));
    m_editor->setObjectName(QStringLiteral("ETemplate"));
    // The system fixed-width font is set both as the lexer's default and for all of its styles, so
    // every highlighted token uses the same monospace face.
    auto *lexer = new QsciLexerHTML(m_editor);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono);
    m_editor->setLexer(lexer);
    m_editor->setUtf8(true);
    // A typed tab becomes two blanks.
    m_editor->setIndentationsUseTabs(false);
    m_editor->setTabWidth(2);
    // Margin 0 shows line numbers, and sizing it by the string "00000" leaves room for five
    // digits.
    m_editor->setMarginType(0, QsciScintilla::NumberMargin);
    m_editor->setMarginWidth(0, QStringLiteral("00000"));
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, &TemplateEditor::showContextMenu);
    // Programmatic loads raise m_loading, so only typing by the user marks the displayed
    // template's file as modified.
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            displayedFiles()->SetModified(true);
    });

    // Each callback is bound to its own kind, so it writes that kind's slot whichever template is
    // displayed; SetText also refreshes the editor when that kind is the one shown.
    for (int kind : {Full, Individual}) {
        auto *files = new FileManager(this);
        files->setObjectName(kind == Full ? QStringLiteral("FullTemplateFile") : QStringLiteral("IndividualTemplateFile"));
        files->OpenFilter = DialogFilter(kHtmlFilter);
        files->SaveFilters = {DialogFilter(kHtmlFilter)};
        files->DefaultExt = QStringLiteral("html");
        files->InitialFolder = settings().Folders[FolderTemplates].GetPath();
        files->OnNew = [this, kind](const QString &, bool &) {
            SetText(kind, QString());
        };
        // A failed load clears the file name and empties the template, leaving it as a new
        // document; the error is shown only while m_report is on, which OpenTemplate turns off for
        // quiet opens. A good load is added to the recent list and stores its folder, with a
        // trailing slash, as the last used templates folder.
        files->OnOpen = [this, kind, files](const QString &name, bool &success) {
            QString text, error;
            if (!LoadTemplateFile(name, text, &error)) {
                success = false;
                files->FileName.clear();
                SetText(kind, QString());
                if (m_report)
                    ShowError(FormatMessage(m_loadError, {QDir::toNativeSeparators(name), error}));
                return;
            }
            SetText(kind, text);
            addRecent(name);
            settings().Folders[FolderTemplates].SetLastUsed(QFileInfo(name).absolutePath() + u'/');
        };
        // Saving writes Text(kind), which reads the live editor for the displayed kind, so the
        // text being typed is saved. On failure success is reset and the error shown, and the
        // recent list and last folder are left alone.
        files->OnSave = [this, kind](const QString &name, bool &success) {
            QString error;
            if (!SaveTemplateFile(name, Text(kind), &error)) {
                success = false;
                ShowError(FormatMessage(m_saveError, {QDir::toNativeSeparators(name), error}));
                return;
            }
            addRecent(name);
            settings().Folders[FolderTemplates].SetLastUsed(QFileInfo(name).absolutePath() + u'/');
        };
        connect(files, &FileManager::changed, this, [this] { updateFileLabel(); });
        m_docs[size_t(kind)].files = files;
    }

    // Template commands act on the displayed template.
    const auto command = [this](const char *name, const QString &caption, const char *icon, const QKeySequence &key, auto handler) {
        auto *a = new QAction(QIcon::fromTheme(QLatin1String(icon)), caption, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, handler);
        addAction(a);
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(QString(caption).remove(u'&') + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
        return b;
    };
    // Each command calls storeEditor first, so the slot holds the editor's current text before the
    // FileManager acts on the displayed template, for instance when it asks to save the changes.
    auto *newButton = command("ActionTemplateNew", tr("New"), "document-new", QKeySequence(QStringLiteral("Ctrl+N")), [this] {
        storeEditor();
        displayedFiles()->New();
    });
    auto *openButton = command("ActionTemplateOpen", tr("Open..."), "document-open", QKeySequence(QStringLiteral("Ctrl+O")), [this] {
        storeEditor();
        // The dialog folder is read again from the settings right before the dialog, because any
        // open or save since start-up may have changed the last used folder.
        displayedFiles()->InitialFolder = settings().Folders[FolderTemplates].GetPath();
        displayedFiles()->OpenWithDialog();
    });
    auto *saveButton = command("ActionTemplateSave", tr("Save"), "document-save", QKeySequence(QStringLiteral("Ctrl+S")), [this] {
        storeEditor();
        displayedFiles()->Save();
    });
    auto *saveAsButton = command("ActionTemplateSaveAs", tr("Save as..."), "document-save-as", QKeySequence(QStringLiteral("Ctrl+Shift+S")), [this] {
        storeEditor();
        displayedFiles()->InitialFolder = settings().Folders[FolderTemplates].GetPath();
        displayedFiles()->SaveAs();
    });

    auto *recent = toolButton(this, "btnRecentTemplates", QString(), "document-open-recent");
    recent->setToolTip(m_recentMenu->title());
    recent->setMenu(m_recentMenu);
    recent->setPopupMode(QToolButton::InstantPopup);
    rebuildRecentMenu();

    // The button group keeps Full and Individual exclusive; clicks go through Display, which
    // stores the old template before it loads the new one.
    auto *display = new QButtonGroup(this);
    for (QToolButton *b : {m_full, m_individual}) {
        b->setCheckable(true);
        display->addButton(b);
    }
    m_full->setChecked(true);
    m_full->setToolTip(tr("Template of the full list (Ctrl+Tab switches)"));
    m_individual->setToolTip(tr("Template of the page of each game (Ctrl+Tab switches)"));
    connect(m_full, &QToolButton::clicked, this, [this] { Display(Full); });
    connect(m_individual, &QToolButton::clicked, this, [this] { Display(Individual); });

    m_exportBoth->setObjectName(QStringLiteral("ActionExportBoth"));
    m_exportSelected->setObjectName(QStringLiteral("ActionExportSelected"));
    // The action group keeps the two choices exclusive, and the chosen action's caption becomes
    // the button's text; SetExportBoth(true) below sets the first choice.
    auto *exportChoice = new QActionGroup(this);
    for (QAction *a : {m_exportBoth, m_exportSelected}) {
        a->setCheckable(true);
        exportChoice->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { m_export->setText(a->text()); });
    }
    auto *exportMenu = new QMenu(this);
    exportMenu->addActions({m_exportBoth, m_exportSelected});
    m_export->setMenu(exportMenu);
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setToolTip(tr("Which templates the export uses"));
    SetExportBoth(true);

    // The "Insert Tag" menu: general, catalog and game tags.
    m_tagMenu->setObjectName(QStringLiteral("PopupInsertTag"));
    // An entry with an empty tag becomes a separator; every other entry inserts its tag, captured
    // by value so each action keeps its own string.
    const auto submenu = [this](const QString &title, const QList<TemplateTag> &tags) {
        QMenu *menu = m_tagMenu->addMenu(title);
        for (const TemplateTag &t : tags) {
            if (t.tag.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction *a = menu->addAction(t.caption);
            a->setData(t.tag);
            a->setToolTip(t.tag);
            connect(a, &QAction::triggered, this, [this, tag = t.tag] { InsertTag(tag); });
        }
    };
    submenu(tr("&General"), GeneralTags());
    submenu(tr("&Catalog"), CatalogTags());
    submenu(tr("&Game"), GameTags());
    auto *insert = toolButton(this, "btnInsertTag", m_tagMenu->title(), "insert-text");
    insert->setMenu(m_tagMenu);
    insert->setPopupMode(QToolButton::InstantPopup);

    m_fileLabel->setObjectName(QStringLiteral("LHTMLTemplateFileName"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileLabel->setProperty("noTranslate", true); // shows a file name


    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (QWidget *w : std::initializer_list<QWidget *>{newButton, openButton, recent, saveButton, saveAsButton})
        bar->addWidget(w);
    bar->addSpacing(8);
    bar->addWidget(m_full);
    bar->addWidget(m_individual);
    bar->addSpacing(8);
    bar->addWidget(insert);
    bar->addWidget(m_export);
    bar->addSpacing(8);
    bar->addWidget(m_fileLabel, 1);

    m_tabs->setObjectName(QStringLiteral("TabsTemplate"));
    m_preview->setObjectName(QStringLiteral("HTMLPreview"));
    m_preview->setOpenLinks(false);
    m_tabs->addTab(m_editor, tr("Template"));
    m_tabs->addTab(m_preview, tr("Preview"));
    m_tabs->setTabToolTip(1, tr("The displayed template over the first games"));
    // The browser here knows little CSS; the desktop's web browser shows the page as it is.
    auto *browser = toolButton(this, "btnPreviewInBrowser", tr("Open in web browser"), "internet-web-browser");
    // With no preview file yet, a render is requested first; with a direct connection the handler
    // runs ShowPreview before the second check, and when rendering failed the file stays empty and
    // nothing is opened.
    connect(browser, &QToolButton::clicked, this, [this] {
        if (m_previewFile.isEmpty()) {
            storeEditor();
            emit previewRequested();
        }
        if (!m_previewFile.isEmpty())
            OpenWithShell(m_previewFile);
    });
    m_tabs->setCornerWidget(browser, Qt::TopRightCorner);
    // Index 1 is the Preview tab: the editor text is stored and a fresh render is requested each
    // time it is shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            storeEditor();
            emit previewRequested();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_tabs, 1);
    updateFileLabel();
}

// The two question texts become each FileManager's PromptText, used when it asks whether to save a
// modified template.
void TemplateEditor::SetMessages(const QString &saveError, const QString &loadError, const QString &askFull,
                                 const QString &askIndividual)
{
    m_saveError = saveError;
    m_loadError = loadError;
    m_docs[Full].files->PromptText = askFull;
    m_docs[Individual].files->PromptText = askIndividual;
}

void TemplateEditor::SetNewTemplateCaption(const QString &caption)
{
    m_newTemplate = caption;
    updateFileLabel();
}

void TemplateEditor::SetInitialFolder(const QString &folder)
{
    for (Document &d : m_docs)
        d.files->InitialFolder = folder;
}

// Must run before m_displayed changes or a FileManager reads the slot; otherwise typed text would
// be lost or end up in the other template.
void TemplateEditor::storeEditor()
{
    m_docs[size_t(m_displayed)].text = m_editor->text();
}

// m_loading around setText keeps the textChanged handler from marking the template modified.
void TemplateEditor::loadEditor()
{
    m_loading = true;
    m_editor->setText(m_docs[size_t(m_displayed)].text);
    m_loading = false;
}

// Kinds other than Full and Individual are ignored. On a real switch the outgoing text is stored
// before m_displayed moves, so edits never land in the other slot; the button is checked even
// without a switch so programmatic calls keep the toggle in step, and a visible preview is
// refreshed.
void TemplateEditor::Display(int kind)
{
    if (kind != Full && kind != Individual)
        return;
    if (kind != m_displayed) {
        storeEditor();
        m_displayed = kind;
        loadEditor();
    }
    (kind == Full ? m_full : m_individual)->setChecked(true);
    updateFileLabel();
    if (m_tabs->currentIndex() == 1)
        emit previewRequested();
}

// The displayed kind's slot may lag behind the editor, so the editor's text is returned for it.
QString TemplateEditor::Text(int kind) const
{
    if (kind == m_displayed)
        return m_editor->text();
    return m_docs[size_t(kind)].text;
}

// For the displayed kind, loadEditor shows the new text at once without marking the template
// modified.
void TemplateEditor::SetText(int kind, const QString &text)
{
    m_docs[size_t(kind)].text = text;
    if (kind == m_displayed)
        loadEditor();
}

bool TemplateEditor::ExportBoth() const
{
    return m_exportBoth->isChecked();
}

void TemplateEditor::SetExportBoth(bool both)
{
    QAction *a = both ? m_exportBoth : m_exportSelected;
    a->setChecked(true);
    m_export->setText(a->text());
}

// m_report is set back to true after the open, so later opens by the user report their errors
// again.
bool TemplateEditor::OpenTemplate(int kind, const QString &fileName, bool report)
{
    m_report = report;
    // Opening at start-up replaces an empty template: nothing to ask.
    const bool opened = m_docs[size_t(kind)].files->Open(fileName);
    m_report = true;
    return opened;
}

// Stores the editor first so any save writes current text; stops at the first cancel, so
// Individual is not asked about once the Full prompt is cancelled.
bool TemplateEditor::CheckSaveAll()
{
    storeEditor();
    for (int kind : {Full, Individual}) {
        if (m_docs[size_t(kind)].files->modified() && !m_docs[size_t(kind)].files->CheckSave())
            return false;
    }
    return true;
}

// The tag replaces the selection; insert leaves the cursor in front of it, so the column is moved
// by the tag's length, e.g. inserting an 8-character tag at column 4 puts the cursor at column 12.
void TemplateEditor::InsertTag(const QString &tag)
{
    m_editor->removeSelectedText();
    m_editor->insert(tag);
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    m_editor->setCursorPosition(line, index + int(tag.size()));
    m_editor->setFocus();
}

// A non-empty error clears the preview file and shows the error as plain text. Otherwise the page
// is read as UTF-8, and the search path is its folder so relative links to pictures and pages
// resolve.
void TemplateEditor::ShowPreview(const QString &file, const QString &error)
{
    m_previewFile = error.isEmpty() ? file : QString();
    QFile page(file);
    if (!error.isEmpty() || !page.open(QIODevice::ReadOnly)) {
        m_preview->setPlainText(error);
        return;
    }
    m_preview->setSearchPaths({QFileInfo(file).absolutePath()});
    m_preview->setHtml(QString::fromUtf8(page.readAll()));
}

// The absolute path is moved to the front with earlier copies removed, then the list is cut to
// m_recentMax, keeping at least one entry; with a maximum of 3, adding b to [a,b,c] gives [b,a,c],
// and then adding d gives [d,b,a].
void TemplateEditor::addRecent(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > qMax(m_recentMax, 1))
        m_recent.removeLast();
    rebuildRecentMenu();
}

// At most maximum entries are kept, none when maximum is 0 or less; later additions still keep one
// entry.
void TemplateEditor::SetRecentFiles(const QStringList &files, int maximum)
{
    m_recentMax = maximum;
    m_recent = files.mid(0, qMax(maximum, 0));
    rebuildRecentMenu();
}

// An empty list shows one disabled placeholder. Each entry stores the editor text, then opens its
// file into the displayed template.
void TemplateEditor::rebuildRecentMenu()
{
    m_recentMenu->clear();
    if (m_recent.isEmpty()) {
        m_recentMenu->addAction(tr("No recent file"))->setEnabled(false);
        return;
    }
    for (const QString &file : std::as_const(m_recent)) {
        QAction *a = m_recentMenu->addAction(QDir::toNativeSeparators(file));
        connect(a, &QAction::triggered, this, [this, file] {
            storeEditor();
            displayedFiles()->Open(file);
        });
    }
}

// The label shows only the file name, or the new-template caption when there is none, while the
// tooltip holds the full native path; fileNameChanged is emitted on every call.
void TemplateEditor::updateFileLabel()
{
    const QString name = displayedFiles()->FileName;
    m_fileLabel->setText(name.isEmpty() ? m_newTemplate : QFileInfo(name).fileName());
    m_fileLabel->setToolTip(QDir::toNativeSeparators(name));
    emit fileNameChanged();
}

// The menu lives on the stack and exec blocks until it closes. Undo is enabled only when
// available, Cut and Copy only with a selection, and the shared tag menu is added as a submenu
// that stays owned by this widget.
void TemplateEditor::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    const auto item = [&menu, this](const QString &caption, bool enabled, auto handler) {
        QAction *a = menu.addAction(caption);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, m_editor, handler);
    };
    const bool selection = m_editor->hasSelectedText();
    item(tr("&Undo"), m_editor->isUndoAvailable(), [this] { m_editor->undo(); });
    menu.addSeparator();
    item(tr("Cu&t"), selection, [this] { m_editor->cut(); });
    item(tr("&Copy"), selection, [this] { m_editor->copy(); });
    item(tr("&Paste"), true, [this] { m_editor->paste(); });
    menu.addSeparator();
    item(tr("Select &All"), true, [this] { m_editor->selectAll(); });
    menu.addSeparator();
    menu.addMenu(m_tagMenu);
    menu.exec(m_editor->mapToGlobal(pos));
}

} // namespace vgc
