/*
 * Keeps one window's file name and modified flag, and runs new, open, save and close through a
 * shared ask-to-save step. Each command calls its handler with a success flag the handler may
 * clear. Most then emit changed, and modifiedChanged fires only when the flag really changes. The
 * dialogs and the question are function members set here, so tests can replace them before use.
 */
#include "gui/common/filemanager.h"

#include "gui/dialogs/messagewin.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace vgc {

FileManager::FileManager(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    ChooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(m_owner, OpenTitle, InitialFolder, OpenFilter);
    };
    ChooseSaveFile = [this](const QString &preset) { return runSaveDialog(preset); };
    AskSave = [](const QString &text) { return MessageBox(text, MsgConfirmation, {BtnYes, BtnNo, BtnCancel}); };
}

void FileManager::SetModified(bool value)
{
    // Skipping unchanged values keeps modifiedChanged from firing on repeated calls.
    if (value == m_modified)
        return;
    m_modified = value;
    emit modifiedChanged(value);
}

bool FileManager::CheckSave()
{
    // Nothing to lose, or asking switched off, lets the calling command go on.
    if (!m_modified || !AskToSave)
        return true;
    QString text = PromptText;
    if (!FileName.isEmpty())
        text += QStringLiteral("\n\n") + FileName;
    // Any result other than 1 or 2, such as Cancel or a closed box, stops the calling command.
    switch (AskSave(text)) {
    case 1:
        // Yes saves first; a failed or abandoned save also stops the command that asked.
        return Save();
    case 2:
        return true;
    default:
        return false;
    }
}

bool FileManager::New()
{
    if (!CheckSave())
        return false;
    FileName.clear();
    SetModified(false);
    bool success = true;
    if (OnNew)
        OnNew(QString(), success);
    emit changed(QString(), success);
    return true;
}

bool FileManager::OpenWithDialog()
{
    const QString file = ChooseOpenFile ? ChooseOpenFile() : QString();
    return !file.isEmpty() && Open(file);
}

bool FileManager::Open(const QString &name)
{
    // An empty name means asking the user, so Open with no name acts like OpenWithDialog.
    if (name.isEmpty())
        return OpenWithDialog();
    if (!CheckSave())
        return false;
    // A file that fails to load leaves the open document, its name and its state as they were.
    const QString previousName = FileName;
    const bool previousModified = m_modified;
    // FileName already holds the new name while OnOpen runs.
    FileName = name;
    SetModified(false);
    bool success = true;
    if (OnOpen)
        OnOpen(name, success);
    if (!success) {
        FileName = previousName;
        SetModified(previousModified);
    }
    // Emitted on failure too, then with the restored name and success false.
    emit changed(FileName, success);
    return success;
}

bool FileManager::Save()
{
    // A document never saved has no name, so Save turns into Save As.
    if (FileName.isEmpty())
        return SaveAs();
    bool success = true;
    if (OnSave)
        OnSave(FileName, success);
    if (success)
        SetModified(false);
    return success;
}

bool FileManager::SaveAs()
{
    // The dialog is preset with the current file's name without its folder; the folder comes from
    // InitialFolder.
    const QString chosen = ChooseSaveFile ? ChooseSaveFile(QFileInfo(FileName).fileName()) : QString();
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    bool success = true;
    if (OnSave)
        OnSave(FileName, success);
    // On failure FileName keeps the chosen name and the modified flag stays as it was.
    if (!success)
        return false;
    emit changed(FileName, true);
    SetModified(false);
    return true;
}

bool FileManager::Close()
{
    if (!CheckSave())
        return false;
    // Set directly, so modifiedChanged is not emitted.
    m_modified = false; // closing: no one needs to hear of it
    FileName.clear();
    emit changed(QString(), true);
    return true;
}

QString FileManager::FilterExtension(int index) const
{
    if (index < 1 || index > SaveFilters.size())
        return QString();
    // Captures the first "*.ext" pattern with its dot: "Text (*.txt *.csv)" gives ".txt".
    static const QRegularExpression ext(QStringLiteral("\\*(\\.[^ ;)]+)"));
    const QRegularExpressionMatch m = ext.match(SaveFilters[index - 1]);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString FileManager::runSaveDialog(const QString &preset)
{
    QFileDialog dialog(m_owner, SaveTitle, InitialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(SaveFilters);
    if (SaveFilterIndex >= 1 && SaveFilterIndex <= SaveFilters.size())
        dialog.selectNameFilter(SaveFilters[SaveFilterIndex - 1]);
    dialog.setDefaultSuffix(DefaultExt);
    if (!preset.isEmpty())
        dialog.selectFile(preset);
    // Another file type puts its extension on the name in the box, unless the name is a folder.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, &dialog](const QString &filter) {
        // An unknown filter gives indexOf -1, so index 0, for which FilterExtension returns empty.
        const int index = int(SaveFilters.indexOf(filter)) + 1;
        const QString ext = FilterExtension(index);
        if (ext.isEmpty())
            return;
        dialog.setDefaultSuffix(ext.mid(1));
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || QFileInfo(files.front()).isDir())
            return;
        const QFileInfo info(files.front());
        // With the CSV filter chosen, "game.xml" becomes "game.csv"; completeBaseName drops only
        // the last extension.
        dialog.selectFile(info.completeBaseName() + ext);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Remembers the chosen filter, 1-based, for the next dialog; an unknown filter stores 0, which
    // the range check above skips.
    SaveFilterIndex = int(SaveFilters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().front();
}

} // namespace vgc
