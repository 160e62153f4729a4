/*
 * Runs the modal export dialog. A format list on the left picks one page of a stack (template
 * editor, CSV, SQL, pictures, XML, catalog copy), with shared frames for included games, sort
 * order and picture copying below it. LoadOptions fills the controls from settings and
 * CurrentOptions gathers them back; both ExportNow and the template preview hand those options to
 * an ExportJob. ExportNow asks for a target file, runs the job under a private progress window
 * with a Cancel button, and reports or opens the result. done refuses to close while a job runs or
 * while templates are unsaved.
 */
#include "gui/exporting/exportwin.h"

#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "exporting/exportjob.h"
#include "exporting/exportsettings.h"
#include "exporting/exportutil.h"
#include "gui/common/dropdown.h"
#include "gui/common/filefilter.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/exporting/templateeditor.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/fieldsframe.h"
#include "gui/numbering/includegamframe.h"
#include "gui/numbering/sortbyframe.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Help topic for the window with no format chosen; format f uses kHelpContext + 1 + f, so format 2
// opens 1023.
constexpr int kHelpContext = 1020;
// At most this many included games are written into a template preview.
constexpr int kPreviewGames = 20;

// Messages beyond the writers' list: 13 the empty page, 14 the name of an unsaved template,
// 15 the question before an export without fields, 16 and 17 the report of a finished export.
const QString kSelectFormat = QStringLiteral("Please select a format...");
const QString kNewTemplate = QStringLiteral("(new template)");
const QString kNoFields = QStringLiteral("No field is chosen for the export: every line would be empty.|Export anyway?");
const QString kExported = QStringLiteral("The export is finished:|%s");
const QString kOpenFolder = QStringLiteral("Open &folder");

// Long texts make poor sort keys.
const std::vector<int> kLongTextFields = {Description, Comments, Awards, Reviews, Hints, Cheats, CustomField3};

QComboBox *editableCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    // Editable with NoInsert: users may type any value, but typed text is not added to the
    // presets.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    WidenDropDown(box);
    return box;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Wide enough for the longest entry, again after a translation.
void fitToItems(QListWidget *list)
{
    // The minimum width is the fit capped at 260 and the maximum is the fit but at least 200. A
    // fit of 150 gives 150 to 200; a fit of 300 gives 260 to 300.
    const int fit = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8;
    list->setMinimumWidth(qMin(fit, 260));
    list->setMaximumWidth(qMax(fit, 200));
}

// A form label with a name, so that language files reach it.
QLabel *formLabel(QWidget *parent, const char *name, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// One control under the other, at the top of the group.
void stackInGroup(QGroupBox *group, std::initializer_list<QWidget *> controls)
{
    auto *layout = new QVBoxLayout(group);
    for (QWidget *w : controls)
        layout->addWidget(w);
    layout->addStretch(1);
}

QString runSaveDialog(QWidget *owner, const QString &title, const QString &filter, const QString &ext,
                      const QString &folder, const QString &proposed)
{
    // Modal save dialog opening at folder, with the proposed name preselected when there is one.
    QFileDialog dialog(owner, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(ext);
    // Overwriting an existing file is confirmed by the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    // An empty string means no file was chosen; ExportNow stops on it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

} // namespace

ExportWin::ExportWin(GameList *catalog, const QString &catalogFileName, QWidget *parent)
    : BaseDlg(parent)
    , m_catalog(catalog)
    , m_catalogFile(catalogFileName)
    , m_messages(new MessageList(this, DefaultExportMessages() << kSelectFormat << kNewTemplate << kNoFields << kExported << kOpenFolder))
    , m_formats(new QListWidget(content()))
    , m_pages(new QStackedWidget(content()))
    , m_includegam(new IncludegamFrame(content()))
    , m_sortBy(new SortByFrame(content()))
    , m_images(new QGroupBox(tr("Images"), content()))
    , m_copyPictures(checkBox(m_images, "CBCopyPictures", tr("Copy with exported file")))
    , m_copyPicturesNew(checkBox(m_images, "CBCopyPicturesNew", tr("Only if it does not exist yet")))
    , m_templates(new TemplateEditor(m_pages))
{
    setObjectName(QStringLiteral("ExportWin"));
    setWindowTitle(tr("Export"));
    setMinimumSize(640, 460);
    setHelpContext(kHelpContext);
    m_includegam->setObjectName(QStringLiteral("Includegam"));
    m_sortBy->setObjectName(QStringLiteral("SortBy"));
    m_images->setObjectName(QStringLiteral("grpImages"));
    m_includegam->SetCatalog(catalog);

    m_formats->setObjectName(QStringLiteral("LvFormat"));
    for (int i = 0; i < ExportFormatCount; ++i)
        m_formats->addItem(QString::fromLatin1(FormatInfo(ExportFormat(i)).caption));
    m_formats->setProperty("translateItems", true);
    fitToItems(m_formats);
    // Every row change goes through SelectFormat, so the page, the frames and the Export button
    // follow the list.
    connect(m_formats, &QListWidget::currentRowChanged, this, [this](int row) { SelectFormat(row); });

    auto *empty = new QLabel(m_messages->at(13), m_pages);
    empty->setObjectName(QStringLiteral("LSelectFormat"));
    empty->setProperty("noTranslate", true); // a message of the window
    empty->setAlignment(Qt::AlignCenter);
    m_pages->setObjectName(QStringLiteral("Pages"));
    // Order matters: SelectFormat shows page index + 1 for format index, so page 0 is the empty
    // page and the rest follow the format list.
    m_pages->addWidget(empty);
    m_pages->addWidget(m_templates);
    m_pages->addWidget(createCsvPage());
    m_pages->addWidget(createSqlPage());
    m_pages->addWidget(createPicturesPage());
    m_pages->addWidget(createXmlPage());
    auto *qvr = new QLabel(tr("The included games are written to a new catalog; linked pictures are copied beside it."), m_pages);
    qvr->setObjectName(QStringLiteral("LQvrPage"));
    qvr->setWordWrap(true);
    qvr->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pages->addWidget(qvr);

    // Called after the pages exist, because it looks up the empty-page label by name.
    applyMessages();
    connect(m_templates, &TemplateEditor::previewRequested, this, &ExportWin::PreviewTemplate);

    auto *imagesLayout = new QVBoxLayout(m_images);
    imagesLayout->addWidget(m_copyPictures);
    imagesLayout->addWidget(m_copyPicturesNew);
    imagesLayout->addStretch(1);
    connect(m_copyPictures, &QCheckBox::toggled, this, &ExportWin::updateCopyBoxes);

    auto *common = new QHBoxLayout;
    common->addWidget(m_includegam);
    common->addWidget(m_sortBy);
    common->addWidget(m_images);
    auto *right = new QVBoxLayout;
    right->addWidget(m_pages, 1);
    right->addLayout(common);
    auto *layout = new QHBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_formats);
    layout->addLayout(right, 1);

    QPushButton *help = setupButton(1, tr("&Help"));
    connect(help, &QPushButton::clicked, this, [this] {
        const int f = SelectedFormat();
        ShowHelp(f < 0 ? kHelpContext : kHelpContext + 1 + f);
    });
    QPushButton *exportButton = setupButton(3, tr("&Export..."), -1, true);
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportNow(); });
    setupButton(4, tr("&Close"), QDialog::Rejected);

    // Ctrl+Tab switches the displayed template while the HTML format is chosen.
    auto *switchTemplate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(switchTemplate, &QShortcut::activated, this, [this] {
        if (SelectedFormat() == int(ExportFormat::Html))
            m_templates->Display(m_templates->Displayed() == TemplateEditor::Full ? TemplateEditor::Individual
                                                                                   : TemplateEditor::Full);
    });

    // ExportNow gets its target only through ChooseTarget, so assigning another function changes
    // how the file is picked.
    ChooseTarget = [this](const QString &title, const QString &filter, const QString &ext, const QString &folder,
                          const QString &proposed) { return runSaveDialog(this, title, filter, ext, folder, proposed); };
    // Starts on the empty page with Export disabled until a format is picked.
    SelectFormat(-1);
}

ExportWin::~ExportWin() = default;

QWidget *ExportWin::createCsvPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("PageCSV"));
    m_csvDelimiter = editableCombo(page, "ECSVDelimiter", {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("[tab]")});
    m_csvBloc = editableCombo(page, "ECSVBloc", {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("`")});
    m_csvLinebreaks = editableCombo(page, "ECSVLinebreaks",
                                    {QStringLiteral(" "), QStringLiteral("|"), QStringLiteral("\\n"), QStringLiteral("<br>"),
                                     QStringLiteral("<br />")});
    m_csvTitles = checkBox(page, "CBCSVColumnTitles", tr("Add column titles"));
    m_csvFields = new FieldsFrame(page);
    m_csvFields->setObjectName(QStringLiteral("FieldsCSV"));
    m_csvFields->SetSelectedCaption(tr("Fields to export:"));

    auto *form = new QFormLayout;
    form->addRow(formLabel(page, "LCSVDelimiter", tr("Field &delimiter:"), m_csvDelimiter), m_csvDelimiter);
    form->addRow(formLabel(page, "LCSVBloc", tr("Text &bloc delimiter:"), m_csvBloc), m_csvBloc);
    form->addRow(formLabel(page, "LCSVLinebreaks", tr("Replace &linebreaks by:"), m_csvLinebreaks), m_csvLinebreaks);
    form->addRow(m_csvTitles);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(m_csvFields, 1);
    return page;
}

QWidget *ExportWin::createSqlPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("PageSQL"));
    m_sqlTable = new QLineEdit(page);
    m_sqlTable->setObjectName(QStringLiteral("ESQLTableName"));
    m_sqlUpdate = checkBox(page, "CBSQLUpdate", tr("\"Update\" instead of \"Insert\""));
    m_sqlDrop = checkBox(page, "CBSQLDrop", tr("\"Drop table if exists\""));
    m_sqlCreate = checkBox(page, "CBSQLCreate", tr("\"Create table\""));
    m_sqlLinebreaks = editableCombo(page, "ESQLLinebreaks",
                                    {QStringLiteral("\\n"), QStringLiteral("<br>"), QStringLiteral("<br />"), QStringLiteral(" "),
                                     QStringLiteral("|")});
    m_sqlFields = new FieldsFrame(page);
    m_sqlFields->setObjectName(QStringLiteral("FieldsSQL"));
    m_sqlFields->SetSelectedCaption(tr("Fields to export:"));
    // Toggling Update clears and locks the drop and create boxes.
    connect(m_sqlUpdate, &QCheckBox::toggled, this, &ExportWin::applySqlUpdateRule);

    auto *form = new QFormLayout;
    form->addRow(formLabel(page, "LSQLTableName", tr("&Table name:"), m_sqlTable), m_sqlTable);
    form->addRow(m_sqlUpdate);
    form->addRow(m_sqlDrop);
    form->addRow(m_sqlCreate);
    form->addRow(formLabel(page, "LSQLLinebreaks", tr("Replace &linebreaks by:"), m_sqlLinebreaks), m_sqlLinebreaks);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(m_sqlFields, 1);
    return page;
}

QWidget *ExportWin::createPicturesPage()
{
    auto *page = new QGroupBox(tr("File names"), m_pages);
    page->setObjectName(QStringLiteral("PagePictures"));
    m_imgAppend = radio(page, "RBImgAppend", tr("Append game number to selected filename"));
    m_imgNumber = radio(page, "RBImgNumber", tr("Use game number"));
    m_imgTitle = radio(page, "RBImgTitle", tr("Use title formatting (as defined in the options for the game list)"));
    stackInGroup(page, {m_imgAppend, m_imgNumber, m_imgTitle});
    return page;
}

QWidget *ExportWin::createXmlPage()
{
    auto *page = new QGroupBox(tr("Picture names"), m_pages);
    page->setObjectName(QStringLiteral("PageXML"));
    m_xmlOriginal = radio(page, "RBPicNamingOriginal", tr("Keep original names"));
    m_xmlNumber = radio(page, "RBPicNamingNum", tr("Use game numbers"));
    m_xmlTitle = radio(page, "RBPicNamingTitle", tr("Use formatted game titles"));
    m_xmlPrefix = checkBox(page, "CBPicNamingPrefix", tr("Use catalog name as prefix for the picture names"));
    stackInGroup(page, {m_xmlOriginal, m_xmlNumber, m_xmlTitle, m_xmlPrefix});
    return page;
}

void ExportWin::TranslateWindow()
{
    // Base translation first, then the texts and widths that depend on the new language.
    BaseDlg::TranslateWindow();
    applyMessages();
    fitToItems(m_formats);
    // The counts were put behind the English captions before the window was translated.
    m_includegam->SetCatalog(m_catalog);
}

void ExportWin::applyMessages()
{
    // Set directly from the message list, because the label is marked to be skipped by
    // translation.
    findChild<QLabel *>(QStringLiteral("LSelectFormat"))->setText(m_messages->at(13));
    m_templates->SetMessages(m_messages->at(0), m_messages->at(1), m_messages->at(9), m_messages->at(10));
    m_templates->SetNewTemplateCaption(m_messages->at(14));
}

void ExportWin::applySqlUpdateRule()
{
    // Update statements go without drop and create.
    const bool update = m_sqlUpdate->isChecked();
    if (update) {
        m_sqlDrop->setChecked(false);
        m_sqlCreate->setChecked(false);
    }
    // Drop and create are enabled only while Update is off; turning Update off re-enables them but
    // leaves them unchecked.
    m_sqlDrop->setEnabled(!update);
    m_sqlCreate->setEnabled(!update);
}

void ExportWin::updateCopyBoxes()
{
    // The second box is enabled only while copying is both checked and possible.
    m_copyPicturesNew->setEnabled(m_copyPictures->isChecked() && m_copyPictures->isEnabled());
}

int ExportWin::SelectedFormat() const
{
    return m_formats->currentRow();
}

void ExportWin::SelectFormat(int index)
{
    const bool valid = index >= 0 && index < ExportFormatCount;
    // Signals are blocked so setting the row does not call SelectFormat again through
    // currentRowChanged.
    if (m_formats->currentRow() != (valid ? index : -1)) {
        const QSignalBlocker block(m_formats);
        m_formats->setCurrentRow(valid ? index : -1);
    }
    m_pages->setCurrentIndex(valid ? index + 1 : 0);
    // Only compared when valid is true; -1 names no real format.
    const auto format = ExportFormat(index);
    // Pictures gets no sort order; neither Pictures nor Qvr shows the picture-copy group.
    m_sortBy->setVisible(valid && format != ExportFormat::Pictures);
    m_images->setVisible(valid && format != ExportFormat::Pictures && format != ExportFormat::Qvr);
    m_includegam->setVisible(valid);
    // Button 3 is the Export button set up in the constructor.
    button(3)->setEnabled(valid);
    updateCopyBoxes();
}

ExportOptions ExportWin::CurrentOptions() const
{
    // Starts from stored settings, so options without a control in this window keep their saved
    // values.
    ExportOptions o = ExportOptionsFromSettings(settings());
    o.gameState = m_includegam->State();
    o.sortOrder = m_sortBy->OrderIndex();
    o.sortFields = m_sortBy->AdvancedFields();
    o.copyPictures = m_copyPictures->isChecked();
    o.copyPicturesNew = m_copyPicturesNew->isChecked();

    o.fullTemplate = m_templates->Text(TemplateEditor::Full);
    o.individualTemplate = m_templates->Text(TemplateEditor::Individual);
    o.exportBoth = m_templates->ExportBoth();
    o.displayed = m_templates->Displayed() == TemplateEditor::Full ? HtmlTemplateKind::Full : HtmlTemplateKind::Individual;

    o.csvDelimiter = m_csvDelimiter->currentText();
    o.csvBloc = m_csvBloc->currentText();
    o.csvLinebreaks = m_csvLinebreaks->currentText();
    o.csvColumnTitles = m_csvTitles->isChecked();
    o.csvFields = m_csvFields->SelectedNames();

    o.sqlTableName = m_sqlTable->text().trimmed();
    o.sqlUpdate = m_sqlUpdate->isChecked();
    o.sqlDrop = m_sqlDrop->isChecked();
    o.sqlCreate = m_sqlCreate->isChecked();
    o.sqlLinebreaks = m_sqlLinebreaks->currentText();
    o.sqlFields = m_sqlFields->SelectedNames();

    o.xmlPicNamOriginal = m_xmlOriginal->isChecked();
    o.xmlPicNamNum = m_xmlNumber->isChecked();
    o.xmlPicNamTitle = m_xmlTitle->isChecked();
    o.xmlPicNamPrefix = m_xmlPrefix->isChecked();

    // 0 appends the game number to the chosen name, 1 uses the number, 2 uses the title
    // formatting.
    o.imgFileName = m_imgNumber->isChecked() ? 1 : m_imgTitle->isChecked() ? 2 : 0;
    return o;
}

void ExportWin::LoadOptions()
{
    const Settings &s = settings();
    restoreSize(s.Export.WindowWidth, s.Export.WindowHeight, s.Export.WindowState);
    const ExportOptions o = ExportOptionsFromSettings(s);
    m_includegam->SetState(o.gameState);
    m_sortBy->SetOrderIndex(o.sortOrder);
    m_sortBy->SetAdvancedFields(o.sortFields, kLongTextFields);
    m_copyPictures->setChecked(o.copyPictures);
    m_copyPicturesNew->setChecked(o.copyPicturesNew);
    // setChecked emits toggled only when the state changes, so the enabled state is set here
    // explicitly.
    updateCopyBoxes();

    m_csvDelimiter->setCurrentText(o.csvDelimiter);
    m_csvBloc->setCurrentText(o.csvBloc);
    m_csvLinebreaks->setCurrentText(o.csvLinebreaks);
    m_csvTitles->setChecked(o.csvColumnTitles);
    m_csvFields->SetSelectedNames(o.csvFields);

    m_sqlTable->setText(o.sqlTableName);
    m_sqlUpdate->setChecked(o.sqlUpdate);
    m_sqlDrop->setChecked(o.sqlDrop);
    m_sqlCreate->setChecked(o.sqlCreate);
    m_sqlLinebreaks->setCurrentText(o.sqlLinebreaks);
    m_sqlFields->SetSelectedNames(o.sqlFields);
    // Same reason: the drop and create boxes must match a loaded Update state even without a
    // toggle.
    applySqlUpdateRule();

    m_xmlTitle->setChecked(o.xmlPicNamTitle);
    // Exactly one XML naming radio ends up checked: title wins over number, and original is used
    // when neither is set.
    m_xmlNumber->setChecked(!o.xmlPicNamTitle && o.xmlPicNamNum);
    m_xmlOriginal->setChecked(!o.xmlPicNamTitle && !o.xmlPicNamNum);
    m_xmlPrefix->setChecked(o.xmlPicNamPrefix);
    (o.imgFileName == 1 ? m_imgNumber : o.imgFileName == 2 ? m_imgTitle : m_imgAppend)->setChecked(true);

    m_templates->SetExportBoth(o.exportBoth);
    m_templates->SetRecentFiles(s.Export.HTML.MRU, s.Options.Files.RecentFiles);
    m_templates->SetInitialFolder(s.Folders[FolderTemplates].GetPath());
    if (s.Options.Export.LoadTemplate) {
        const QString full = s.Export.HTML.LastTemplate;
        const QString individual = s.Export.HTML.LastTemplate2;
        // Only templates that still exist on disk are opened; a missing last file is skipped
        // without a message.
        if (!full.isEmpty() && QFileInfo::exists(full))
            m_templates->OpenTemplate(TemplateEditor::Full, full, false);
        if (!individual.isEmpty() && QFileInfo::exists(individual))
            m_templates->OpenTemplate(TemplateEditor::Individual, individual, false);
    }
    // The full template is shown first, whatever was displayed when the window last closed.
    m_templates->Display(TemplateEditor::Full);
    WidenDropDown(m_sortBy->findChild<QComboBox *>(QStringLiteral("EOrderBy")));
}

void ExportWin::SaveOptions()
{
    Settings &s = settings();
    storeSize(s.Export.WindowWidth, s.Export.WindowHeight, s.Export.WindowState);
    StoreExportOptions(s, CurrentOptions());
    // These file names are the ones LoadOptions reopens when template loading is on.
    s.Export.HTML.LastTemplate = m_templates->Files(TemplateEditor::Full)->FileName;
    s.Export.HTML.LastTemplate2 = m_templates->Files(TemplateEditor::Individual)->FileName;
    s.Export.HTML.MRU = m_templates->RecentFiles();
}

void ExportWin::done(int result)
{
    // Closing while an export runs stops the export first.
    if (m_running) {
        // The running job polls this flag, so the window stays open for now; a close after the job
        // ends goes through.
        m_cancelRequested = true;
        return;
    }
    // Unsaved templates: Cancel keeps the window open.
    if (!m_templates->CheckSaveAll())
        return;
    // Reached only with no job running and every template saved or discarded.
    BaseDlg::done(result);
}

bool ExportWin::ExportNow()
{
    const int index = SelectedFormat();
    // m_running blocks a second export started from the event processing of a running one.
    if (index < 0 || !m_catalog || m_running)
        return false;
    const auto format = ExportFormat(index);
    const ExportFormatInfo &info = FormatInfo(format);
    if ((format == ExportFormat::Csv && m_csvFields->SelectedNames().isEmpty())
        || (format == ExportFormat::Sql && m_sqlFields->SelectedNames().isEmpty())) {
        // Anything but the first button, Yes, stops; the vertical bar in the message becomes a
        // line break.
        if (MessageBox(m_messages->at(15).replace(u'|', u'\n'), MsgConfirmation, {BtnYes, BtnNo}) != 1)
            return false;
    }
    Settings &s = settings();
    auto &ox = s.Options.Export;
    Folder &folder = s.Folders[FolderExport];
    const QString proposed = ProposedExportFileName(format, m_catalogFile, ox.RememberLastFile, ox.LastFile);
    const QString file = ChooseTarget(m_messages->at(info.titleMessage), DialogFilter(QString::fromLatin1(info.filter)),
                                      QString::fromLatin1(info.defaultExtension), folder.GetPath(), proposed);
    if (file.isEmpty())
        return false;
    // Only the name is kept; the folder is remembered separately as the last used path, with a
    // trailing slash.
    if (ox.RememberLastFile)
        ox.LastFile = QFileInfo(file).fileName();
    folder.SetLastUsed(QFileInfo(file).absolutePath() + u'/');

    ExportJob job(*m_catalog, m_catalogFile, CurrentOptions());
    job.setMessages(m_messages->strings());
    bool ok = false;
    // Set before the progress window opens, because done and ExportNow check these flags while
    // events run.
    m_running = true;
    m_cancelRequested = false;
    {
        // A progress window of this window's own: the modal window would block the shared one,
        // and with it the Cancel button.
        ProgressWin progress(this);
        // The Cancel button only sets the flag that the job polls through its cancel check.
        progress.SetCancel([this] { m_cancelRequested = true; });
        // Disables only the dialog's content, so the progress window, a child of the dialog
        // itself, stays usable.
        progress.Start(content());
        progress.SetMaximum(2);
        progress.SetStatus(m_messages->at(2));
        progress.SetPosition(0);
        QString shownText = m_messages->at(2);
        int shownPosition = 0;
        int shownMaximum = 2;
        // Captures the progress window and the shown values by reference; they live to the end of
        // the block, which outlasts Run.
        job.setProgress([&](const QString &text, int position, int maximum) {
            // The writers report often on large catalogs; only changes reach the window.
            if (maximum != shownMaximum)
                progress.SetMaximum(shownMaximum = maximum);
            if (text != shownText)
                progress.SetStatus(shownText = text);
            if (position != shownPosition)
                progress.SetPosition(shownPosition = position);
        });
        QElapsedTimer sinceEvents;
        // Full event processing, user input included, runs at most every 50 ms: the first check
        // always processes, later ones only after 50 ms have passed.
        job.setCancelCheck([&] {
            // The progress window lets no user input through; the Cancel button needs it.
            if (!sinceEvents.isValid() || sinceEvents.elapsed() >= 50) {
                QCoreApplication::processEvents();
                sinceEvents.start();
            }
            return m_cancelRequested;
        });
        ok = job.Run(format, file);
    }
    // The progress window was destroyed at the end of the block, so its Finish has already
    // re-enabled the content.
    m_running = false;
    // Set even for a failed or cancelled run, so Show reports an export and the main list is
    // refreshed.
    m_exported = true;
    if (format == ExportFormat::Sql)
        m_sqlFields->SetSelectedNames(job.options().sqlFields);
    if (!ok) {
        // A cancelled run ends without a message.
        if (!job.cancelled())
            ShowError(job.errorString());
        return false;
    }
    if (ox.OpenExportedFile) {
        // Opens the file with the shell, using the file's own folder as the working folder.
        OpenWithShell(file, QString(), QFileInfo(file).absolutePath());
    } else {
        // Pictures go to the chosen file's folder under their own names.
        const QString where = QDir::toNativeSeparators(format == ExportFormat::Pictures ? QFileInfo(file).absolutePath() : file);
        const QString text = FormatMessage(m_messages->at(16), {where}).replace(u'|', u'\n');
        // Button 2 is the Open folder message added last to the list.
        if (MessageBox(text, MsgInformation, {BtnOk, m_messages->at(17)}) == 2)
            OpenWithShell(QFileInfo(file).absolutePath());
    }
    return true;
}

void ExportWin::PreviewTemplate()
{
    if (!m_catalog)
        return;
    // One temporary folder is kept for the window and reused; a new one is made if none exists or
    // it is invalid.
    if (!m_previewDir || !m_previewDir->isValid())
        m_previewDir = std::make_unique<QTemporaryDir>();
    const QString folder = m_previewDir->path();
    QDir dir(folder);
    // Old preview files are removed before writing; subfolders are left as they are.
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);

    // Options from the current controls, changed below only for this preview run.
    ExportOptions o = CurrentOptions();
    GameList first;
    first.Properties() = m_catalog->Properties();
    // The page shows the first games, but its totals count every game the export would write.
    o.totalGames = 0;
    o.totalDisks = 0;
    for (const GamePtr &g : *m_catalog) {
        if (!g->IsInState(o.gameState))
            continue;
        ++o.totalGames;
        // Negative disk counts add nothing to the total.
        o.totalDisks += qMax(0, g->GetFieldInt(Disks));
        // Only the first kPreviewGames included games are written: with 30 included games the
        // totals say 30, but only 20 games appear.
        if (first.Count() < kPreviewGames)
            first.Add(g);
    }
    // first already holds only included games, so every one of them is written. The run produces a
    // single HTML file with pictures copied beside it.
    o.gameState = StateAll;
    o.exportBoth = false;
    o.copyPictures = true;
    o.copyPicturesNew = false;
    o.expFileStyle = 0;
    o.expFileExt = QStringLiteral(".html");
    ExportJob job(first, m_catalogFile, o);
    // Each preview is written as preview.html in the temporary folder.
    const QString target = dir.filePath(QStringLiteral("preview.html"));
    if (!job.Run(ExportFormat::Html, target)) {
        // On failure the preview shows no page, only the job's error.
        m_templates->ShowPreview(QString(), job.errorString());
        return;
    }
    QString page = target;
    // An individual preview opens the first game's own page; with no included games the main file
    // is shown.
    if (o.displayed == HtmlTemplateKind::Individual && first.Count() > 0)
        page = job.IndividualFileName(*first.begin()->get());
    m_templates->ShowPreview(page);
}

bool ExportWin::Show(GameList *catalog, const QString &catalogFileName, QWidget *parent)
{
    ExportWin win(catalog, catalogFileName, parent);
    // Modal; returns whether an export was run, even a failed or cancelled one.
    win.exec();
    return win.exported();
}

void ExportFromMainWindow(MainWindow *main)
{
    // Nothing happens without a main window or an open catalog.
    if (!main || !main->catalog())
        return;
    // Pending edits in the main form are committed first, so the export sees them.
    if (main->formHooks().commit)
        main->formHooks().commit();
    main->MarkListState();
    // The list is refreshed only after an export was run.
    if (ExportWin::Show(main->catalog(), main->fileManager()->FileName, main))
        main->RefreshList(true);
}

} // namespace vgc
