/*
 * Builds the import wizard's pages: each one shows a source path, a table preview of what its
 * ImportEngine reads from that source, and controls that choose which field each preview column
 * feeds. The page owns its engine. Reload and ImportInto first write the controls into the
 * preferences through the virtual SaveSettings, then rebuild the engine's options from them, so
 * the engine reads with what the page shows. The PreviewTable model is shown through a proxy that
 * greys unassigned columns. Fields reach columns through the header menu, a drag from the field
 * list, or saved layouts. Subclasses add rows through optionsArea and override the settings,
 * pageOptions and previewLoaded hooks; CreateImportFrame picks the subclass for each format.
 */
#include "gui/importing/importframe.h"

#include "catalog/fields.h"
#include "gui/common/dropdown.h"
#include "gui/common/filefilter.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "importing/catalogengine.h"
#include "importing/importjob.h"
#include "importing/importsettings.h"
#include "importing/mdbengine.h"
#include "importing/previewtable.h"
#include "importing/steamengine.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDataStream>
#include <QDir>
#include <QDragEnterEvent>
#include <QFont>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Typed text is never added to the list (NoInsert), so currentText can carry a free value such as
// a custom delimiter while the list keeps only the presets. The width fits about five characters.
QComboBox *editableCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->addItems(items);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(5);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// Named, so that language files reach it.
QLabel *buddyLabel(const char *name, const QString &text, QWidget *buddy)
{
    // The label is parented to the buddy's parent, so the buddy must already have a parent.
    // setBuddy makes the label's mnemonic move focus to the buddy.
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

// Columns that feed no field show grey and in italics, so that what will be imported stands out.
class PreviewLook : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the font and colour of horizontal header sections change; every other role, and the
    // vertical header, come from the source unchanged.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && (role == Qt::FontRole || role == Qt::ForegroundRole) && unassigned(section))
            return look(role);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Cells get only the grey foreground, never the italic font, so only the header caption
        // turns italic.
        if (role == Qt::ForegroundRole && index.isValid() && unassigned(index.column()))
            return look(role);
        return QIdentityProxyModel::data(index, role);
    }

private:
    bool unassigned(int column) const
    {
        // A column is unassigned when the source reports NoTag in TagRole for its header. With no
        // source model nothing is greyed.
        return sourceModel() && sourceModel()->headerData(column, Qt::Horizontal, PreviewTable::TagRole).toInt() == NoTag;
    }
    static QVariant look(int role)
    {
        // A default QPalette gives the application palette, so the grey follows the current
        // theme's disabled text colour.
        if (role == Qt::ForegroundRole)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        QFont font;
        font.setItalic(true);
        return font;
    }
};

} // namespace

ImportFrame::ImportFrame(ImportFormat format, std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent)
    : QWidget(parent)
    , m_header(new QLabel(this))
    , m_allowDup(new QCheckBox(tr("Allow duplicate numbers"), this))
    , m_autoAssign(new QCheckBox(tr("Try to assign fields to columns automatically"), this))
    , m_pictures(new QComboBox(this))
    , m_sourceFile(new QLineEdit(this))
    , m_browse(new QPushButton(QStringLiteral("..."), this))
    , m_reload(new QPushButton(tr("&Reload file"), this))
    , m_view(new QTableView(this))
    , m_fields(new QListWidget(this))
    , m_texts(texts)
    , m_format(format)
    , m_engine(std::move(engine))
    , m_table(new PreviewTable(this))
    , m_options(new QVBoxLayout)
    , m_rowMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("ImportFrame"));
    // The engine's options are rebuilt from the preferences before each read (syncEngineOptions),
    // so the picture word from m_texts is put back every time options are replaced or used.
    m_engine->options().pictureWord = m_texts.picture;
    m_header->setObjectName(QStringLiteral("lblLink"));
    // The name is escaped before it enters rich text, and it becomes a link only when the engine
    // gives a non-empty web address. For example, the name "Foo" with an address becomes <a
    // href="...">Foo</a> inside <b></b>.
    QString name = m_engine->Name().toHtmlEscaped();
    if (const QString web = m_engine->WebAddress(); !web.isEmpty())
        name = QStringLiteral("<a href=\"%1\">%2</a>").arg(web.toHtmlEscaped(), name);
    // A copy is made because replace works in place; m_texts.header must keep its %s for the next
    // use.
    m_header->setText(QStringLiteral("<b>%1</b>").arg(QString(m_texts.header).replace(QLatin1String("%s"), name)));
    m_header->setTextFormat(Qt::RichText);
    // A click on the header's link opens that address with the system shell.
    connect(m_header, &QLabel::linkActivated, this, [](const QString &link) { OpenWithShell(link); });

    m_allowDup->setObjectName(QStringLiteral("chkAllowDup"));
    m_autoAssign->setObjectName(QStringLiteral("chkAutoAssign"));
    m_pictures->setObjectName(QStringLiteral("cmbPictures"));
    m_pictures->setProperty("translateItems", true);
    // The item order is what gets stored: SaveSettings keeps currentIndex as PicImport, so
    // reordering these items changes the meaning of saved preferences.
    m_pictures->addItems({tr("Store into catalog"), tr("Copy to catalog folder and make relative link"),
                          tr("Copy to catalog folder and make relative link only if it was not stored"),
                          tr("Make absolute links to current pictures"), tr("Make relative links to current pictures")});
    m_pictures->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pictures->setMinimumContentsLength(24);
    m_sourceFile->setObjectName(QStringLiteral("edtSourceFile"));
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    // The button is only as wide as its "..." text plus 24 pixels of padding.
    m_browse->setMaximumWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    m_browse->setToolTip(tr("Browse for the source file"));
    m_reload->setObjectName(QStringLiteral("btnReload"));
    connect(m_browse, &QPushButton::clicked, this, &ImportFrame::Browse);
    // The call goes through the virtual Reload, so the query page lists its tables before reading.
    connect(m_reload, &QPushButton::clicked, this, [this] { Reload(); });
    // Enter reads the file; it must not reach the wizard's OK button too.
    m_sourceFile->installEventFilter(this);

    m_view->setObjectName(QStringLiteral("lstPreview"));
    // An identity proxy keeps row and column numbers equal to the table's, which checkSelected
    // relies on when it passes the view's row numbers to the table.
    auto *look = new PreviewLook(this);
    look->setSourceModel(m_table);
    m_view->setModel(look);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are read-only; rows are checked through the row menu or by the table itself.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights keep a preview of many thousand lines as quick as a short one.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one line of text plus 6 pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setToolTip(tr("Click on a column header, or drop a field on it, to choose the field of the column"));
    // Drops on the header viewport are handled in eventFilter, which turns them into field
    // assignments.
    header->viewport()->setAcceptDrops(true);
    header->viewport()->installEventFilter(this);
    // The menu is rebuilt for the clicked column each time and pops up at the mouse.
    connect(header, &QHeaderView::sectionClicked, this, [this](int k) { ColumnMenu(k)->popup(QCursor::pos()); });
    // Each time the model resets, after every new read, the columns are sized again.
    connect(m_table, &QAbstractItemModel::modelReset, this, &ImportFrame::fitColumns);

    m_rowMenu->setObjectName(QStringLiteral("PopupRows"));
    // Adds a named action to the row menu and connects its trigger to the given lambda.
    const auto rowAction = [this](const char *name, const QString &caption, auto handler) {
        QAction *a = m_rowMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    };
    // "Check selected" and "Uncheck selected" affect only the selected rows; "Check all" and
    // "Check none" affect every row, whatever is selected.
    rowAction("MnuCheckSelected", tr("&Check selected"), [this] { checkSelected(true); });
    rowAction("MnuUncheckSelected", tr("&Uncheck selected"), [this] { checkSelected(false); });
    rowAction("MnuCheckAll", tr("Check &all"), [this] { m_table->CheckAll(true); });
    rowAction("MnuCheckNone", tr("Check &none"), [this] { m_table->CheckAll(false); });
    // The view's local position is mapped through its viewport to screen coordinates for the
    // popup.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_rowMenu->popup(m_view->viewport()->mapToGlobal(pos)); });

    // Fields to drag onto a column header, the other way to assign them.
    m_fields->setObjectName(QStringLiteral("lstFields"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    // Each item keeps its field id in Qt::UserRole. DraggedField reads this value back from the
    // drag data. The picture item comes last, with PictureTag.
    for (int i = 0; i < ImportableCount; ++i) {
        const int field = ImportableField(i);
        auto *item = new QListWidgetItem(FieldNames().value(field), m_fields);
        item->setData(Qt::UserRole, field);
    }
    (new QListWidgetItem(m_texts.picture, m_fields))->setData(Qt::UserRole, PictureTag);
    // The list is capped at 170 pixels so that the preview keeps the spare width.
    m_fields->setMaximumWidth(170);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_sourceFile, 1);
    fileRow->addWidget(m_browse);
    fileRow->addWidget(m_reload);
    auto *sourceLabel = buddyLabel("lblSourceFile", tr("&Source file:"), m_sourceFile);

    auto *choices = new QGridLayout;
    choices->addWidget(m_allowDup, 0, 0);
    choices->addWidget(m_autoAssign, 1, 0);
    auto *pictureLabel = buddyLabel("lblPictures", tr("Pictures importation &method:"), m_pictures);
    choices->addWidget(pictureLabel, 0, 1);
    choices->addWidget(m_pictures, 1, 1);
    choices->setColumnStretch(0, 1);
    choices->setColumnStretch(1, 1);

    auto *previewLabel = buddyLabel("lblPreview", tr("Click on column headers to assign fields to them"), m_view);
    auto *fieldsLabel = buddyLabel("lblFields", tr("&Fields:"), m_fields);
    auto *previewGrid = new QGridLayout;
    previewGrid->addWidget(previewLabel, 0, 0);
    previewGrid->addWidget(fieldsLabel, 0, 1);
    previewGrid->addWidget(m_view, 1, 0);
    previewGrid->addWidget(m_fields, 1, 1);
    previewGrid->setColumnStretch(0, 1);

    // From top to bottom: header, source label, file row, the page's own options, the preview
    // (stretch 1, so it takes spare height), then the shared choices.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(sourceLabel);
    layout->addLayout(fileRow);
    layout->addLayout(m_options);
    layout->addLayout(previewGrid, 1);
    layout->addLayout(choices);

    // The default chooser opens in the folder, or on folder/preset when a name is preset; for
    // example folder "/data" and preset "games.csv" open on "/data/games.csv". An empty result
    // means cancelled.
    ChooseFile = [this](const QString &filter, const QString &folder, const QString &preset) {
        return QFileDialog::getOpenFileName(this, QString(), preset.isEmpty() ? folder : QDir(folder).filePath(preset), filter);
    };
}

ImportFrame::~ImportFrame() = default;

QString ImportFrame::SourceFile() const
{
    // Surrounding spaces are dropped; every reader of the path goes through this method.
    return m_sourceFile->text().trimmed();
}

void ImportFrame::SetSourceFile(const QString &fileName)
{
    m_sourceFile->setText(fileName);
}

void ImportFrame::LoadSettings()
{
    const Settings &s = settings();
    m_allowDup->setChecked(s.Import.AllowDup);
    m_autoAssign->setChecked(s.Import.AutoAssign);
    // A saved index outside the list is clamped; for example, 7 with five items gives 4, and -1
    // gives 0.
    m_pictures->setCurrentIndex(qBound(0, s.Import.PicImport, m_pictures->count() - 1));
    // The last file is kept per format; if none is stored, the field keeps its current text.
    const QString last = LastImportFile(s, m_format);
    if (!last.isEmpty())
        SetSourceFile(last);
    WidenDropDown(m_pictures);
}

void ImportFrame::SaveSettings()
{
    Settings &s = settings();
    // The trimmed source path is stored even when it is empty.
    s.Import.AllowDup = m_allowDup->isChecked();
    s.Import.AutoAssign = m_autoAssign->isChecked();
    s.Import.PicImport = m_pictures->currentIndex();
    SetLastImportFile(s, m_format, SourceFile());
}

void ImportFrame::syncEngineOptions()
{
    // SaveSettings is virtual, so a subclass's options reach the preferences first. The options
    // are then rebuilt from them, and pageOptions runs last, so its values win over the rebuilt
    // ones.
    SaveSettings();
    m_engine->options() = ImportOptionsFromSettings(settings());
    m_engine->options().pictureWord = m_texts.picture;
    pageOptions(m_engine->options());
}

QString ImportFrame::errorText(const ImportError &e) const
{
    // A NotText error gets the page's own text with %s replaced by the path; every other error
    // keeps the engine's message.
    if (e.kind() == ImportError::NotText)
        return QString(m_texts.notText).replace(QLatin1String("%s"), SourceFile());
    return e.message();
}

// Reads only when the engine can read with no source and none is named, or the path is an existing
// file, or, for Steam, an existing folder. Otherwise it returns without a word; for example, a
// delimited-text page with an empty path reads nothing.
void ImportFrame::ReloadQuietly()
{
    // A library is read from its folder (Steam) or its usual place when none is named.
    if (!(m_engine->ReadsWithoutSource() && SourceFile().isEmpty()) && !QFileInfo(SourceFile()).isFile()
        && !(m_format == ImportFormat::Steam && QFileInfo(SourceFile()).isDir()))
        return;
    // While m_quiet is set, Reload shows neither errors nor warnings, and the Steam page leaves
    // out the Web API.
    m_quiet = true;
    Reload();
    m_quiet = false;
}

void ImportFrame::Reload()
{
    // The busy cursor lasts until the method returns, on every path.
    BusyCursor busy;
    // Syncing first makes the engine read with the current values of the controls, not with those
    // of the last read.
    syncEngineOptions();
    try {
        FillPreview(*m_engine, SourceFile(), *m_table);
    } catch (const ImportError &e) {
        // On failure the method returns before previewLoaded, so no remembered fields are applied.
        if (!m_quiet)
            ShowError(errorText(e));
        return;
    }
    // previewLoaded runs on quiet reads too, so saved layouts are applied when the page opens by
    // itself.
    previewLoaded();
    if (m_quiet)
        return;
    // The engine's warning is shown only after a successful read that the user asked for.
    if (!m_engine->warning().isEmpty())
        MessageBox(m_engine->warning(), MsgWarning, {BtnOk});
}

// A column is as wide as its caption plus 24 pixels, or its widest sampled cell plus 12 (40 for
// column 0), within the column's own width and max(own width, 260). For example, with width 60,
// caption 80 and widest cell 300, the result is 104, then 312, clamped to 260. With an own width
// of 300, the result is 300.
void ImportFrame::fitColumns()
{
    // Wide enough for the caption and the first rows, never for all of a large source.
    constexpr int kSampleRows = 50;
    constexpr int kWidest = 260;
    QHeaderView *header = m_view->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    const QFontMetrics cellMetrics(m_view->font());
    // Only the first 50 rows are measured, however many the table holds.
    const int rows = qMin(m_table->RowCount(), kSampleRows);
    for (int k = 0; k < m_table->ColumnCount(); ++k) {
        const PreviewColumn &c = m_table->column(k);
        int width = headerMetrics.horizontalAdvance(c.caption) + 24;
        for (int r = 0; r < rows; ++r)
            width = qMax(width, cellMetrics.horizontalAdvance(m_table->cell(r, k)) + (k == 0 ? 40 : 12));
        header->resizeSection(k, qBound(c.width, width, qMax(c.width, kWidest)));
    }
}

int ImportFrame::ImportInto(GameList &list, ImportSummary *summary)
{
    syncEngineOptions();
    BusyCursor busy;
    // The number returned is the count of games added. When ImportInto throws, the exception
    // passes on and the layout below is not remembered.
    const int added = vgc::ImportInto(list, *m_table, *m_engine, m_catalogFile, SourceFile(), nullptr, summary);
    // The next file of the same layout opens with these columns.
    if (m_format == ImportFormat::Csv)
        RememberLayoutFields(settings(), ColumnLayoutKey(*m_table), vgc::SaveFields(*m_table));
    return added;
}

QMenu *ImportFrame::ColumnMenu(int k)
{
    // The menu is made once and reused; clear removes the actions it owns from the last call, with
    // their connections.
    if (!m_columnMenu) {
        m_columnMenu = new QMenu(this);
        m_columnMenu->setObjectName(QStringLiteral("PopupColumn"));
    }
    m_columnMenu->clear();
    // A column number out of range counts as unassigned, so "do not import" shows checked.
    const int current = k >= 0 && k < m_table->ColumnCount() ? m_table->column(k).tag : NoTag;
    const auto entry = [&](const QString &caption, int tag) {
        QAction *a = m_columnMenu->addAction(caption);
        a->setData(tag);
        a->setCheckable(true);
        // For example, with Title on column 2, the menu for column 2 shows Title checked and
        // enabled, while the menu for column 3 shows it unchecked and disabled. NoTag stays
        // enabled everywhere, so any column can be cleared.
        a->setChecked(tag == current);
        // A field goes to one column only; the clicked column's own field shows checked.
        a->setEnabled(tag == NoTag || tag == current || !m_table->IsTagUsed(tag));
        // k and tag are copied into the lambda, so each action assigns the column and field it was
        // built for.
        connect(a, &QAction::triggered, this, [this, k, tag] { AssignColumnField(k, tag); });
    };
    for (int i = 0; i < ImportableCount; ++i)
        entry(FieldNames().value(ImportableField(i)), ImportableField(i));
    // Order: the importable fields, the picture, a separator, then "do not import".
    entry(m_texts.picture, PictureTag);
    m_columnMenu->addSeparator();
    entry(m_texts.doNotImport, NoTag);
    return m_columnMenu;
}

void ImportFrame::AssignColumnField(int k, int tag)
{
    // A column outside the table is ignored; a header position past the last section gives -1.
    if (k < 0 || k >= m_table->ColumnCount())
        return;
    // AssignColumn works with the engine's options, so they must carry the current picture word.
    m_engine->options().pictureWord = m_texts.picture;
    AssignColumn(*m_table, k, tag, m_engine->options());
    // All columns are fitted again after the assignment.
    fitColumns();
}

int ImportFrame::headerColumnAt(const QPoint &pos) const
{
    // The position is in the header viewport's coordinates, and the result is -1 past the last
    // section.
    return m_view->horizontalHeader()->logicalIndexAt(pos);
}

int ImportFrame::DraggedField(const QMimeData *mime)
{
    // The field list's own drag format: row, column and the item's roles, per item.
    static const QString format = QStringLiteral("application/x-qabstractitemmodeldatalist");
    // This is the list widget's standard item-model format; without it the drag comes from
    // elsewhere.
    if (!mime || !mime->hasFormat(format))
        return NoDrop;
    QByteArray bytes = mime->data(format);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    int row = 0, column = 0;
    QMap<int, QVariant> roles;
    // Only the first item's entry is read.
    stream >> row >> column >> roles;
    // Unreadable data, or an item with no UserRole value, carries no field.
    if (stream.status() != QDataStream::Ok || !roles.contains(Qt::UserRole))
        return NoDrop;
    const int tag = roles.value(Qt::UserRole).toInt();
    // Only the picture or an importable field is accepted; any other number in UserRole gives
    // NoDrop.
    return tag == PictureTag || IsImportable(tag) ? tag : NoDrop;
}

bool ImportFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sourceFile) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return and Enter are consumed here. Reload is virtual, so the query page lists its
            // tables first. Every other key and event goes on as usual.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Reload();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // Apart from the source edit, only the header viewport is watched.
    if (watched != m_view->horizontalHeader()->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    // Enter and Move decide whether the drop cursor shows; only Drop assigns. All three share the
    // same checks, so the cursor matches what a drop would do.
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const int tag = DraggedField(drop->mimeData());
        // The event arrives on the viewport, so its position is already in the coordinates
        // logicalIndexAt expects.
        const int k = headerColumnAt(drop->position().toPoint());
        // As in the column menu, a field already given to a column is not given twice.
        if (tag == NoDrop || k < 0 || m_table->IsTagUsed(tag)) {
            // An ignored enter or move shows the no-drop cursor; the event is still consumed here.
            drop->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop)
            AssignColumnField(k, tag);
        // Accepting on enter and move lets the drag continue to a drop.
        drop->acceptProposedAction();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ImportFrame::checkSelected(bool checked)
{
    // Each selected row is checked or unchecked one by one.
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        m_table->SetChecked(index.row(), checked);
}

void ImportFrame::Browse()
{
    // A reference into the preferences, so SetLastUsed below changes them directly.
    Folder &folder = settings().Folders[FolderImport];
    // Only the file name of the current source is preset, and the chooser joins it to the folder.
    // The Steam page's chooser ignores both the filter and the name.
    const QString file = ChooseFile(DialogFilter(m_engine->FileFilter()), folder.GetPath(), QFileInfo(SourceFile()).fileName());
    // An empty result means cancelled, and nothing changes.
    if (file.isEmpty())
        return;
    // The chosen file's folder is stored with a trailing slash. For a folder such as "/a/b",
    // absolutePath gives "/a".
    folder.SetLastUsed(QFileInfo(file).absolutePath() + u'/');
    SetSourceFile(file);
    // The read is not quiet, so errors and warnings are shown.
    Reload();
}

// --- delimited text -----------------------------------------------------------------------

ImportFrameCSV::ImportFrameCSV(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent)
    : ImportFrame(ImportFormat::Csv, std::move(engine), texts, parent)
    , m_firstLineHeaders(new QCheckBox(tr("First line contains headers"), this))
    , m_delim(editableCombo(this, "edtDelim", {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("[tab]")}))
    , m_quote(editableCombo(this, "edtQuote", {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("`")}))
    , m_linebreaks(editableCombo(this, "edtLinebreaks", {QStringLiteral("|"), QStringLiteral("\\n")}))
{
    // The delimited-text page adds its reading options and two buttons for saved column fields.
    setObjectName(QStringLiteral("ImportFrameCSV"));
    m_firstLineHeaders->setObjectName(QStringLiteral("chkFirstLineHeaders"));
    // Qt calls slots in connection order, so auto-assign is enabled or disabled before the refresh
    // below reads again.
    connect(m_firstLineHeaders, &QCheckBox::toggled, this, &ImportFrameCSV::updateAutoAssign);
    // The preview follows the reading options at once.
    const auto refresh = [this] {
        // While LoadSettings fills the controls, each change would read the file again; m_loading
        // holds that back. The line-break combo is not connected, so its change takes effect at
        // the next read.
        if (!m_loading)
            ReloadQuietly();
    };
    connect(m_firstLineHeaders, &QCheckBox::toggled, this, refresh);
    connect(m_delim, &QComboBox::currentTextChanged, this, refresh);
    connect(m_quote, &QComboBox::currentTextChanged, this, refresh);
    // The buttons are children of the page and are not kept as members.
    auto *load = new QPushButton(tr("Load fields"), this);
    load->setObjectName(QStringLiteral("btnLoadFields"));
    load->setToolTip(tr("Assign the columns as they were saved"));
    auto *save = new QPushButton(tr("Save fields"), this);
    save->setObjectName(QStringLiteral("btnSaveFields"));
    save->setToolTip(tr("Remember the fields of the columns for a later import"));
    connect(load, &QPushButton::clicked, this, &ImportFrameCSV::LoadFields);
    connect(save, &QPushButton::clicked, this, &ImportFrameCSV::SaveFields);

    auto *row = new QHBoxLayout;
    row->addWidget(buddyLabel("lblDelim", tr("Field &delimiter:"), m_delim));
    row->addWidget(m_delim);
    row->addWidget(buddyLabel("lblQuote", tr("Te&xt block delimiter:"), m_quote));
    row->addWidget(m_quote);
    row->addWidget(buddyLabel("lblLinebreaks", tr("&Linebreaks:"), m_linebreaks));
    row->addWidget(m_linebreaks);
    row->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(m_firstLineHeaders);
    row2->addStretch(1);
    row2->addWidget(load);
    row2->addWidget(save);
    // Both rows go above the preview.
    optionsArea()->addLayout(row);
    optionsArea()->addLayout(row2);
}

// Called on every toggle and from LoadSettings, since setChecked with an unchanged value emits no
// toggled signal.
void ImportFrameCSV::updateAutoAssign()
{
    // Fields can only be guessed from a header row.
    m_autoAssign->setEnabled(m_firstLineHeaders->isChecked());
}

void ImportFrameCSV::LoadSettings()
{
    // m_loading is true until the method returns, then goes back to its earlier value, even on an
    // exception.
    const QScopedValueRollback loading(m_loading, true);
    // The base loads the source path and shared choices first; nothing is read here.
    ImportFrame::LoadSettings();
    const auto &csv = settings().Import.CSV;
    m_delim->setCurrentText(csv.Delim);
    m_quote->setCurrentText(csv.Quote);
    m_firstLineHeaders->setChecked(csv.FirstLineHeaders);
    m_linebreaks->setCurrentText(csv.Linebreaks);
    updateAutoAssign();
}

void ImportFrameCSV::SaveSettings()
{
    ImportFrame::SaveSettings();
    auto &csv = settings().Import.CSV;
    csv.Delim = m_delim->currentText();
    csv.Quote = m_quote->currentText();
    csv.FirstLineHeaders = m_firstLineHeaders->isChecked();
    csv.Linebreaks = m_linebreaks->currentText();
}

void ImportFrameCSV::SaveFields()
{
    // One set of fields kept for the button, separate from the per-layout fields that ImportInto
    // remembers.
    settings().Import.CSV.Fields = vgc::SaveFields(preview());
}

void ImportFrameCSV::previewLoaded()
{
    // Runs after each successful read. The remembered fields are applied only when this column
    // layout has some; otherwise the assignments stay as the read left them.
    const QStringList remembered = RememberedLayoutFields(settings(), ColumnLayoutKey(preview()));
    if (!remembered.isEmpty()) {
        engine().options().pictureWord = m_texts.picture;
        vgc::LoadFields(preview(), remembered, engine().options());
    }
}

void ImportFrameCSV::LoadFields()
{
    engine().options().pictureWord = m_texts.picture;
    // Applies the single saved set, whatever the column layout of the file.
    vgc::LoadFields(preview(), settings().Import.CSV.Fields, engine().options());
}

// --- Access query -------------------------------------------------------------------------

ImportFrameQuery::ImportFrameQuery(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent)
    : ImportFrame(ImportFormat::Mdb, std::move(engine), texts, parent)
    , m_from(editableCombo(this, "edtQueryFrom", {}))
    , m_where(new QLineEdit(this))
{
    setObjectName(QStringLiteral("ImportFrameQuery"));
    m_where->setObjectName(QStringLiteral("edtQueryWhere"));
    // The table combo shows at least 16 characters.
    m_from->setMinimumContentsLength(16);
    auto *group = new QGroupBox(tr("Query to execute"), this);
    group->setObjectName(QStringLiteral("grpQuery"));
    auto *execute = new QPushButton(tr("Execute query"), group);
    execute->setObjectName(QStringLiteral("btnExecute"));
    // Both the button and Return in the condition go to this class's Reload, which lists the
    // tables first.
    connect(execute, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_where, &QLineEdit::returnPressed, this, [this] { Reload(); });
    // The two controls were made as children of the page and move into the group box here, whose
    // grid lays them out.
    m_from->setParent(group);
    m_where->setParent(group);
    auto *grid = new QGridLayout(group);
    // The query's own words stay as they are in every language.
    QLabel *from = buddyLabel("lblQueryFrom", QStringLiteral("SELECT * FROM"), m_from);
    // The label texts are fixed query words and are not passed through tr.
    QLabel *where = buddyLabel("lblQueryWhere", QStringLiteral("WHERE"), m_where);
    from->setProperty("noTranslate", true);
    where->setProperty("noTranslate", true);
    grid->addWidget(from, 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(where, 1, 0);
    grid->addWidget(m_where, 1, 1);
    // The button spans both rows in the third column.
    grid->addWidget(execute, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    optionsArea()->addWidget(group);
}

void ImportFrameQuery::LoadSettings()
{
    ImportFrame::LoadSettings();
    // On an editable combo this sets the text even before Reload has filled the list with tables.
    m_from->setCurrentText(settings().Import.Query.From);
    m_where->setText(settings().Import.Query.Where);
}

void ImportFrameQuery::SaveSettings()
{
    ImportFrame::SaveSettings();
    // The table name and condition are stored trimmed.
    settings().Import.Query.From = m_from->currentText().trimmed();
    settings().Import.Query.Where = m_where->text().trimmed();
}

void ImportFrameQuery::Reload()
{
    // An existing file that does not look like an Access database is refused before anything is
    // read, with an error unless quiet. An empty path skips this check.
    if (!SourceFile().isEmpty() && QFileInfo(SourceFile()).isFile() && !LooksLikeAccessDatabase(SourceFile())) {
        if (!m_quiet)
            ShowError(QString(m_texts.notDatabase).replace(QLatin1String("%s"), SourceFile()));
        return;
    }
    if (!SourceFile().isEmpty()) {
        BusyCursor busy;
        QStringList tables;
        try {
            // When listing fails, the engine's message is shown and the reload stops, leaving the
            // preview unchanged.
            tables = ImportEngineMdb::ListTables(SourceFile());
        } catch (const ImportError &e) {
            ShowError(e.message());
            return;
        }
        // clear empties the edit text, so it is kept first. For example, with an empty name and
        // tables {"Games", "Loans"}, the text becomes "Games"; a typed "Old" stays, even if the
        // file lacks it.
        const QString from = m_from->currentText();
        m_from->clear();
        m_from->addItems(tables);
        // With no table chosen yet, start from the first one of the file.
        m_from->setCurrentText(from.isEmpty() && !tables.isEmpty() ? tables.front() : from);
        // The combo is adjusted for its new tables.
        WidenDropDown(m_from);
    }
    // The base Reload syncs the options, including the table and condition through SaveSettings,
    // then reads.
    ImportFrame::Reload();
}

// --- game libraries ----------------------------------------------------------------------

ImportFrameLibrary::ImportFrameLibrary(ImportFormat format, std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent)
    : ImportFrame(format, std::move(engine), texts, parent)
    , m_duplicates(new QComboBox(this))
    , m_playTime(new QCheckBox(tr("Put the play time into the comments"), this))
{
    setObjectName(QStringLiteral("ImportFrameLibrary"));
    m_duplicates->setObjectName(QStringLiteral("cmbDuplicates"));
    m_duplicates->setProperty("translateItems", true);
    // The index is stored as Duplicates and passed to the engine as options.duplicates, so the
    // item order carries meaning.
    m_duplicates->addItems({tr("Import them again"), tr("Skip them"), tr("Update them with the imported values")});
    m_playTime->setObjectName(QStringLiteral("chkPlayTime"));
    // Changing the play-time choice reads the library again without messages.
    connect(m_playTime, &QCheckBox::toggled, this, [this] { ReloadQuietly(); });
    auto *row = new QHBoxLayout;
    row->addWidget(buddyLabel("lblDuplicates", tr("Games the catalog &holds already:"), m_duplicates));
    row->addWidget(m_duplicates);
    row->addStretch(1);
    row->addWidget(m_playTime);
    optionsArea()->addLayout(row);
}

void ImportFrameLibrary::LoadSettings()
{
    // Blocks the toggled signal while loading, so setting the check box does not start a read; it
    // is unblocked at scope end.
    const QSignalBlocker block(m_playTime);
    ImportFrame::LoadSettings();
    const ImportKeys &k = settings().Import;
    // A saved index outside the three items is clamped into range.
    m_duplicates->setCurrentIndex(qBound(0, k.Duplicates, m_duplicates->count() - 1));
    m_playTime->setChecked(k.Steam.PlayTime);
}

void ImportFrameLibrary::SaveSettings()
{
    ImportFrame::SaveSettings();
    ImportKeys &k = settings().Import;
    k.Duplicates = m_duplicates->currentIndex();
    k.Steam.PlayTime = m_playTime->isChecked();
}

void ImportFrameLibrary::pageOptions(ImportOptions &options) const
{
    // Passes the same values that SaveSettings stores, straight from the controls.
    options.duplicates = m_duplicates->currentIndex();
    options.playTime = m_playTime->isChecked();
}

ImportFrameSteam::ImportFrameSteam(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent)
    : ImportFrameLibrary(ImportFormat::Steam, std::move(engine), texts, parent)
    , m_owned(new QCheckBox(tr("Also import the games the account owns (Steam Web API)"), this))
    , m_steamId(new QLineEdit(this))
    , m_key(new QLineEdit(this))
{
    setObjectName(QStringLiteral("ImportFrameSteam"));
    m_owned->setObjectName(QStringLiteral("chkSteamOwned"));
    m_steamId->setObjectName(QStringLiteral("edtSteamId"));
    m_steamId->setToolTip(tr("The account's 17-digit number (SteamID64)"));
    m_key->setObjectName(QStringLiteral("edtSteamKey"));
    // The key is hidden as typed.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setToolTip(tr("Kept in the system keyring, never in the preferences file"));
    // LoadSettings also calls updateOwned, since setChecked with an unchanged value does not emit
    // toggled.
    connect(m_owned, &QCheckBox::toggled, this, &ImportFrameSteam::updateOwned);
    auto *row = new QHBoxLayout;
    row->addWidget(m_owned);
    row->addWidget(buddyLabel("lblSteamId", tr("Steam&ID:"), m_steamId));
    row->addWidget(m_steamId, 1);
    row->addWidget(buddyLabel("lblSteamKey", tr("Web API &key:"), m_key));
    row->addWidget(m_key, 1);
    optionsArea()->addLayout(row);
    // The source is the client's folder.
    ChooseFile = [this](const QString &, const QString &folder, const QString &) {
        // The Steam page picks a folder. The dialog opens on the current source, or on the import
        // folder when there is none.
        return QFileDialog::getExistingDirectory(this, QString(), SourceFile().isEmpty() ? folder : SourceFile());
    };
}

void ImportFrameSteam::updateOwned()
{
    m_steamId->setEnabled(m_owned->isChecked());
    m_key->setEnabled(m_owned->isChecked());
}

void ImportFrameSteam::LoadSettings()
{
    ImportFrameLibrary::LoadSettings();
    const ImportKeys &k = settings().Import;
    m_owned->setChecked(k.Steam.Owned);
    m_steamId->setText(k.Steam.SteamID);
    // A missing secret gives an empty key. m_storedKey remembers what the store holds, so
    // SaveSettings writes only on a change.
    m_storedKey = settings().secrets().read(SteamApiKeySecret()).value_or(QString());
    m_key->setText(m_storedKey);
    updateOwned();
    // With no saved path, the Steam folder is looked for from the home folder.
    if (SourceFile().isEmpty())
        SetSourceFile(FindSteamFolder(QDir::homePath()));
}

void ImportFrameSteam::SaveSettings()
{
    ImportFrameLibrary::SaveSettings();
    ImportKeys &k = settings().Import;
    k.Steam.Owned = m_owned->isChecked();
    k.Steam.SteamID = m_steamId->text().trimmed();
    const QString key = m_key->text().trimmed();
    // The key is written only when it differs from what is stored, and m_storedKey changes only
    // when the write succeeds, so a failed write is tried again at the next save. An emptied key
    // is written too.
    if (key != m_storedKey && settings().secrets().write(SteamApiKeySecret(), key))
        m_storedKey = key;
}

void ImportFrameSteam::pageOptions(ImportOptions &options) const
{
    // The library options come first. With the owned box checked, the Web API is used on a Reload
    // the user asks for, but not on ReloadQuietly.
    ImportFrameLibrary::pageOptions(options);
    // The page opening on its own never asks the Web API.
    options.steamOwned = m_owned->isChecked() && !m_quiet;
    // The ID and key are passed trimmed, even when the owned box is unchecked.
    options.steamId = m_steamId->text().trimmed();
    options.steamApiKey = m_key->text().trimmed();
}

ImportFrame *CreateImportFrame(ImportFormat format, const ImportTexts &texts, QWidget *parent)
{
    // The engine is made before the page, and each branch hands it over. Lutris gets the library
    // page without the Steam controls; any other format gets the base page.
    std::unique_ptr<ImportEngine> engine = CreateImportEngine(format);
    switch (format) {
    case ImportFormat::Csv:
        return new ImportFrameCSV(std::move(engine), texts, parent);
    case ImportFormat::Mdb:
        return new ImportFrameQuery(std::move(engine), texts, parent);
    case ImportFormat::Steam:
        return new ImportFrameSteam(std::move(engine), texts, parent);
    case ImportFormat::Lutris:
        return new ImportFrameLibrary(format, std::move(engine), texts, parent);
    default:
        return new ImportFrame(format, std::move(engine), texts, parent);
    }
}

} // namespace vgc
