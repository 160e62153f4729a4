#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vgc {

// The document state of one window: file name, modified flag, the ask-to-save question and the
// open and save dialogs. New, open, save and close all go through it; the handlers do the work.
class FileManager : public QObject
{
    Q_OBJECT

public:
    explicit FileManager(QWidget *owner);

    QString PromptText = QStringLiteral("The file has been modified. Do you want to save it now ?");
    QString FileName;
    bool AskToSave = true;

    // Open dialog: one filter ("Name (*.a *.b)"). Save dialog: its filters, the selected one
    // (1-based), the default extension without dot, and the folder both dialogs start in.
    QString OpenFilter;
    QStringList SaveFilters;
    int SaveFilterIndex = 1;
    QString DefaultExt;
    QString InitialFolder;
    QString OpenTitle;
    QString SaveTitle;

    // Each handler receives the file name and a success flag preset to true.
    using Handler = std::function<void(const QString &fileName, bool &success)>;
    Handler OnNew;
    Handler OnOpen;
    Handler OnSave;

    // The dialogs, replaceable by tests. Each returns the chosen path or an empty text.
    std::function<QString()> ChooseOpenFile;
    std::function<QString(const QString &preset)> ChooseSaveFile;
    // The ask-to-save question: the message box's result (1 Yes, 2 No, 3 Cancel, 0 closed).
    std::function<int(const QString &text)> AskSave;

    bool modified() const { return m_modified; }
    void SetModified(bool value);
    bool CheckSave();
    bool New();
    bool OpenWithDialog();
    bool Open(const QString &name);
    bool Save();
    bool SaveAs();
    bool Close();

    // Extension of the save filter at `index` (1-based), with its dot; empty when unknown.
    QString FilterExtension(int index) const;

signals:
    void changed(const QString &fileName, bool success);
    void modifiedChanged(bool modified);

private:
    QString runSaveDialog(const QString &preset);

    QWidget *m_owner;
    bool m_modified = false;
};

} // namespace vgc
