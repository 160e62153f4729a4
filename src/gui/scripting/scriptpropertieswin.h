#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QTableWidget;

namespace vgc {

class MessageList;
class ScriptInfo;
struct ScriptOption;

// The header of a script and its options. Save writes the header values into the script;
// Cancel (or closing) brings the options back as they were when the dialog opened.
class ScriptPropertiesWin : public QDialog
{
    Q_OBJECT

public:
    ScriptPropertiesWin(ScriptInfo &script, const QStringList &languages, QWidget *parent = nullptr);
    ~ScriptPropertiesWin() override;

    // Row labels: "Script author(s):" ... "Get info from web:", from the dialog's messages.
    QString label(int row) const;
    // The ten row labels in the current language (the scripting window's information panel).
    static QStringList Labels();
    // An option name as typed, reduced to A-Z, a-z, 0-9 and "_".
    static QString CleanOptionName(const QString &typed);

    void AddOption(const QString &typed);
    void DeleteOption(); // the selected one, after the question
    void SelectOption(const QString &name);
    QTableWidget *properties() const { return m_props; }
    QTableWidget *values() const { return m_values; }
    QListWidget *options() const { return m_optionList; }

    void accept() override;
    void reject() override;

private:
    ScriptOption *selected() const;
    void fillOptions(const QString &select);
    void fillValues();
    void onValueEdited();
    void editText(int row);

    ScriptInfo &m_script;
    QString m_snapshot;
    MessageList *m_messages;
    QTableWidget *m_props;
    QListWidget *m_optionList;
    QTableWidget *m_values;
    QComboBox *m_default;
    bool m_filling = false;
};

} // namespace vgc
