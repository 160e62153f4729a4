/*
 * Edits a script's header fields in a ten-row property table and its named options, each holding
 * integer values with descriptions and a default. Option edits change the script's option list as
 * they happen, while header cells are copied into the script only by accept; reject restores the
 * options from a text snapshot taken at construction. fillOptions rebuilds the sorted name list
 * and selects one, then fillValues rebuilds the value table and default combo, with m_filling
 * muting the table's change signal during rebuilds. Row labels come from a MessageList whose first
 * three entries are the dialog's other messages.
 */
#include "gui/scripting/scriptpropertieswin.h"

#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "scripting/scriptinfo.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Row order matches both the label order in defaultMessages and the values array in the
// constructor; RowGetInfo is 9, so there are ten rows.
enum Row { RowAuthors, RowTitle, RowDescription, RowSite, RowLanguage, RowVersion, RowRequires, RowComments, RowLicense, RowGetInfo };

// The row labels follow the dialog's three other messages.
const int kFirstLabel = 3;

// Index 0 is the delete question with a %s placeholder, 1 and 2 are the add caption and prompt,
// and 3 to 12 are the row labels in Row order.
QStringList defaultMessages()
{
    return {QStringLiteral("This will delete the option \"%s\""), QStringLiteral("Add a new option"), QStringLiteral("Option name:"),
            QStringLiteral("Script author(s):"), QStringLiteral("Script title:"), QStringLiteral("Description:"), QStringLiteral("Site address:"),
            QStringLiteral("Site language:"), QStringLiteral("Script version:"), QStringLiteral("Requires at least:"), QStringLiteral("Comments:"),
            QStringLiteral("Script license:"), QStringLiteral("Get info from web:")};
}

} // namespace

QString ScriptPropertiesWin::label(int row) const
{
    // Rows outside 0..9 give an empty string; for example RowDescription (2) reads entry 3 + 2 =
    // 5, "Description:".
    return row >= 0 && row < 10 ? m_messages->at(kFirstLabel + row) : QString();
}

QStringList ScriptPropertiesWin::Labels()
{
    // The dialog's messages in the current language, without building the dialog.
    QObject holder;
    // The holder carries the same object name the constructor gives the dialog before it calls
    // TranslateForm.
    holder.setObjectName(QStringLiteral("ScriptPropertiesWin"));
    // The list is a child of the stack-owned holder, so it is destroyed on return; the strings are
    // copied out first.
    auto *messages = new MessageList(&holder, defaultMessages());
    TranslateForm(&holder);
    // mid(3, 10) returns entries 3 through 12, the ten row labels.
    return messages->strings().mid(kFirstLabel, 10);
}

QString ScriptPropertiesWin::CleanOptionName(const QString &typed)
{
    QString out;
    // Keeps only ASCII letters, digits and underscores after trimming; for example " my-opt 2 "
    // becomes "myopt2". A result with nothing left makes AddOption do nothing.
    for (QChar c : typed.trimmed())
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')
            out += c;
    return out;
}

// m_snapshot is taken in the initializer, before any option can be edited, so reject can return to
// the opening state.
ScriptPropertiesWin::ScriptPropertiesWin(ScriptInfo &script, const QStringList &languages, QWidget *parent)
    : QDialog(parent)
    , m_script(script)
    , m_snapshot(script.Options.ToText())
{
    setObjectName(QStringLiteral("ScriptPropertiesWin"));
    AddHelpKey(this, [] { return 1073; });
    setWindowTitle(tr("Script properties and options"));
    m_messages = new MessageList(this, defaultMessages());

    m_props = new QTableWidget(10, 2, this);
    m_props->setObjectName(QStringLiteral("lstProperties"));
    m_props->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    m_props->verticalHeader()->hide();
    m_props->horizontalHeader()->setStretchLastSection(true);
    // Indexed by Row; the last entry is empty because the Get info row shows a combo instead of
    // its text item.
    const QString values[10] = {script.Authors, script.Title,    script.Description, script.Site,    script.Language,
                                script.Version, script.Requires, script.Comments,    script.License, QString()};
    for (int r = 0; r < 10; ++r) {
        auto *name = new QTableWidgetItem(label(r));
        // Only enabled, so the label column can be neither edited nor selected.
        name->setFlags(Qt::ItemIsEnabled);
        m_props->setItem(r, 0, name);
        m_props->setItem(r, 1, new QTableWidgetItem(values[r]));
    }
    // accept reads the index, not the text, so the result stays right even if "translateItems"
    // changes the shown words.
    auto *getInfo = new QComboBox(m_props);
    getInfo->setObjectName(QStringLiteral("cbGetInfo"));
    getInfo->addItems({QStringLiteral("True"), QStringLiteral("False")});
    getInfo->setProperty("translateItems", true);
    getInfo->setCurrentIndex(script.GetInfo ? 0 : 1);
    m_props->setCellWidget(RowGetInfo, 1, getInfo);
    // Without a language list the Language row stays a plain text item, which accept handles
    // through its qobject_cast check.
    if (!languages.isEmpty()) {
        auto *lang = new QComboBox(m_props);
        lang->setObjectName(QStringLiteral("cbLanguage"));
        lang->setEditable(true);
        lang->addItems(languages);
        lang->setEditText(script.Language);
        m_props->setCellWidget(RowLanguage, 1, lang);
    }
    // Puts a right-aligned "..." button in the label column of the Comments and License rows to
    // open the multi-line editor.
    for (int r : {RowComments, RowLicense}) {
        auto *cell = new QWidget(m_props);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        auto *more = new QToolButton(cell);
        more->setObjectName(r == RowComments ? QStringLiteral("btnComments") : QStringLiteral("btnLicense"));
        more->setText(QStringLiteral("..."));
        h->addWidget(more);
        connect(more, &QToolButton::clicked, this, [this, r] { editText(r); });
        m_props->setCellWidget(r, 0, cell);
    }

    m_optionList = new QListWidget(this);
    m_optionList->setObjectName(QStringLiteral("lstOptions"));
    connect(m_optionList, &QListWidget::currentRowChanged, this, [this] { fillValues(); });
    m_values = new QTableWidget(0, 2, this);
    m_values->setObjectName(QStringLiteral("lstValues"));
    m_values->setHorizontalHeaderLabels({tr("Value"), tr("Description")});
    m_values->verticalHeader()->hide();
    m_values->horizontalHeader()->setStretchLastSection(true);
    // itemChanged also fires for items set by code, which is why fillValues and onValueEdited
    // raise m_filling.
    connect(m_values, &QTableWidget::itemChanged, this, [this] { onValueEdited(); });
    m_default = new QComboBox(this);
    m_default->setObjectName(QStringLiteral("cbDefault"));
    // Fires only on a user choice; it sets both the default and the current value, with the index
    // checked against the option's values.
    connect(m_default, &QComboBox::activated, this, [this](int index) {
        if (ScriptOption *o = selected(); o && index >= 0 && index < o->Values.size())
            o->DefaultValue = o->CurrentValue = o->Values[index].Value;
    });
    auto *add = new QPushButton(tr("Add"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    add->setToolTip(tr("Add a new option"));
    connect(add, &QPushButton::clicked, this, [this] {
        QString name;
        // The typed name goes through AddOption, which cleans it and ignores duplicates.
        if (Input(m_messages->at(1), m_messages->at(2), name))
            AddOption(name);
    });
    auto *del = new QPushButton(tr("Delete"), this);
    del->setObjectName(QStringLiteral("btnDelete"));
    del->setToolTip(tr("Delete selected option"));
    connect(del, &QPushButton::clicked, this, &ScriptPropertiesWin::DeleteOption);

    auto *optionsBox = new QWidget(this);
    auto *grid = new QGridLayout(optionsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *optionsLabel = new QLabel(tr("Options:"), optionsBox);
    optionsLabel->setObjectName(QStringLiteral("LOptions"));
    grid->addWidget(optionsLabel, 0, 0);
    grid->addWidget(m_optionList, 1, 0, 2, 1);
    auto *buttonsCol = new QHBoxLayout;
    buttonsCol->addWidget(add);
    buttonsCol->addWidget(del);
    grid->addLayout(buttonsCol, 3, 0);
    grid->addWidget(m_values, 0, 1, 3, 2);
    auto *defaultLabel = new QLabel(tr("Default:"), optionsBox);
    defaultLabel->setObjectName(QStringLiteral("LDefault"));
    grid->addWidget(defaultLabel, 3, 1);
    grid->addWidget(m_default, 3, 2);
    grid->setColumnStretch(2, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_props);
    split->addWidget(optionsBox);
    auto *box = new QDialogButtonBox(this);
    auto *save = box->addButton(tr("&Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("btnSave"));
    auto *cancel = box->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(box);

    fillOptions(QString());
    resize(620, 600);
    // The stored size replaces the 620x600 default only when both sides are positive.
    const WindowSize &size = settings().Scripts.Properties;
    if (size.WindowWidth > 0 && size.WindowHeight > 0)
        resize(size.WindowWidth, size.WindowHeight);
    TranslateForm(this);
    // The row labels are messages: only now in the window's language.
    for (int r = 0; r < 10; ++r)
        m_props->item(r, 0)->setText(label(r));
    m_props->resizeColumnToContents(0);
    // The extra 30 pixels leave room for the "..." buttons that share column 0.
    m_props->setColumnWidth(0, m_props->columnWidth(0) + 30);
}

ScriptPropertiesWin::~ScriptPropertiesWin()
{
    // Saved whenever the dialog is destroyed, whether it was accepted or cancelled.
    settings().Scripts.Properties = {width(), height()};
}

ScriptOption *ScriptPropertiesWin::selected() const
{
    const QListWidgetItem *item = m_optionList->currentItem();
    // Looks the option up by the list item's text; gives null when no item is current.
    return item ? m_script.Options.Find(item->text()) : nullptr;
}

void ScriptPropertiesWin::fillOptions(const QString &select)
{
    m_optionList->clear();
    QStringList names;
    for (const ScriptOption &o : m_script.Options)
        names << o.Name;
    // Sorted case-insensitively, so the list order does not follow the order of the script's
    // options.
    names.sort(Qt::CaseInsensitive);
    m_optionList->addItems(names);
    SelectOption(select);
    fillValues();
}

void ScriptPropertiesWin::SelectOption(const QString &name)
{
    // An exact match only; with none the current item is cleared, which makes fillValues disable
    // the value editors.
    const QList<QListWidgetItem *> found = m_optionList->findItems(name, Qt::MatchExactly);
    m_optionList->setCurrentItem(found.isEmpty() ? nullptr : found.front());
}

void ScriptPropertiesWin::fillValues()
{
    // Set first because the setItem calls below raise itemChanged, which onValueEdited must
    // ignore.
    m_filling = true;
    const ScriptOption *o = selected();
    m_values->setRowCount(0);
    m_default->clear();
    m_values->setEnabled(o != nullptr);
    m_default->setEnabled(o != nullptr);
    if (o) {
        for (const ScriptValue &v : o->Values) {
            const int r = m_values->rowCount();
            m_values->insertRow(r);
            m_values->setItem(r, 0, new QTableWidgetItem(QString::number(v.Value)));
            m_values->setItem(r, 1, new QTableWidgetItem(v.Description));
            m_default->addItem(QString::number(v.Value));
        }
        // The trailing empty row is where the user types a new value.
        m_values->insertRow(m_values->rowCount());
        // Selects the last value equal to the default; with no match the default entry is left as
        // the combo chose it when filled.
        for (int i = 0; i < o->Values.size(); ++i)
            if (o->Values[i].Value == o->DefaultValue)
                m_default->setCurrentIndex(i);
    }
    m_filling = false;
}

void ScriptPropertiesWin::onValueEdited()
{
    ScriptOption *o = selected();
    if (m_filling || !o)
        return;
    m_filling = true;
    const auto rowEmpty = [this](int r) {
        for (int c = 0; c < 2; ++c)
            if (m_values->item(r, c) && !m_values->item(r, c)->text().isEmpty())
                return false;
        return true;
    };
    // Exactly one empty row stays at the end for the next value.
    while (m_values->rowCount() > 1 && rowEmpty(m_values->rowCount() - 1) && rowEmpty(m_values->rowCount() - 2))
        m_values->removeRow(m_values->rowCount() - 1);
    // Typing into the trailing row makes it non-empty, so a fresh empty row is appended.
    if (m_values->rowCount() == 0 || !rowEmpty(m_values->rowCount() - 1))
        m_values->insertRow(m_values->rowCount());
    // The option's values are rebuilt from every row except the trailing one on each edit.
    o->Values.clear();
    m_default->clear();
    for (int r = 0; r + 1 < m_values->rowCount(); ++r) {
        ScriptValue v;
        bool ok = false;
        // Text that is not an integer becomes 0; " 7 " gives 7 and "abc" gives 0, so a blank row
        // in the middle becomes a value 0 with no description.
        v.Value = m_values->item(r, 0) ? m_values->item(r, 0)->text().trimmed().toInt(&ok) : 0;
        if (!ok)
            v.Value = 0;
        v.Description = m_values->item(r, 1) ? m_values->item(r, 1)->text() : QString();
        o->Values << v;
        m_default->addItem(QString::number(v.Value));
        // Row r matches combo index r, because exactly one combo entry is added per row.
        if (v.Value == o->DefaultValue)
            m_default->setCurrentIndex(r);
    }
    m_filling = false;
}

void ScriptPropertiesWin::AddOption(const QString &typed)
{
    const QString name = CleanOptionName(typed);
    if (name.isEmpty())
        return;
    // An existing name is not added twice; it is only selected.
    if (!m_script.Options.Find(name))
        m_script.Options.AddNew().Name = name;
    fillOptions(name);
}

void ScriptPropertiesWin::DeleteOption()
{
    const ScriptOption *o = selected();
    if (!o)
        return;
    // The name is copied before the removal below, since o points into the list being changed.
    const QString name = o->Name;
    // The %s in message 0 is replaced with the option's name before asking.
    if (MessageBox(m_messages->at(0).replace(QStringLiteral("%s"), name), MsgWarning, {BtnOk, BtnCancel}) != 1)
        return;
    // Removes only the first option with that name.
    for (qsizetype i = 0; i < m_script.Options.size(); ++i)
        if (m_script.Options[i].Name == name) {
            m_script.Options.removeAt(i);
            break;
        }
    fillOptions(QString());
}

void ScriptPropertiesWin::editText(int row)
{
    MemoWin win(this);
    QString text = m_props->item(row, 1)->text();
    // Line breaks are stored as "|" in the one-line cell; for example "a|b" shows as two lines in
    // the editor.
    text.replace(u'|', u'\n');
    if (!win.Execute(label(row), text))
        return;
    // CRLF is collapsed first so a Windows line break becomes one "|", not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(u'\n', u'|');
    m_props->item(row, 1)->setText(text);
}

// Header values reach the script only here; option changes were applied as they were made.
void ScriptPropertiesWin::accept()
{
    const auto cell = [this](int r) { return m_props->item(r, 1)->text(); };
    m_script.Authors = cell(RowAuthors);
    m_script.Title = cell(RowTitle);
    m_script.Description = cell(RowDescription);
    m_script.Site = cell(RowSite);
    auto *lang = qobject_cast<QComboBox *>(m_props->cellWidget(RowLanguage, 1));
    m_script.Language = lang ? lang->currentText() : cell(RowLanguage);
    m_script.Version = cell(RowVersion);
    m_script.Requires = cell(RowRequires);
    m_script.Comments = cell(RowComments);
    m_script.License = cell(RowLicense);
    m_script.GetInfo = qobject_cast<QComboBox *>(m_props->cellWidget(RowGetInfo, 1))->currentIndex() == 0; // "True"
    QDialog::accept();
}

void ScriptPropertiesWin::reject()
{
    // Only options need restoring, because header fields are written only by accept.
    m_script.Options.FromText(m_snapshot);
    QDialog::reject();
}

} // namespace vgc
