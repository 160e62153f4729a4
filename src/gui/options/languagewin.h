#pragma once

#include "gui/dialogs/basedlg.h"
#include "settings/language.h"

class QLabel;
class QTreeWidget;

namespace vgc {

// Lists the built-in English and the language files of the Languages folder with their details;
// the confirmed choice goes to Options/Language.File.
class LanguageWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit LanguageWin(QWidget *parent = nullptr);

    // Fills the list, selects the stored language and runs the window; true when confirmed.
    bool Choose();
    void FillList();
    // The file name (with extension) of the selected entry; "n/a" for the built-in English.
    QString SelectedFile() const;
    bool SelectFile(const QString &fileName);
    // Stores the selection as OK does.
    void StoreChoice() const;

    // The details of an entry as the window shows them (rich text).
    static QString AuthorsHtml(const QString &authors);
    static QString CommentsHtml(const QString &comments);

private:
    void showDetails();
    void openLink(const QString &link, bool mail);

    QTreeWidget *m_list;
    QLabel *m_version;
    QLabel *m_authors;
    QLabel *m_comments;
    QList<LanguageEntry> m_entries;
};

// The language of the system's locale when the Languages folder has a file for it (by the
// English name in its information block); empty otherwise.
QString LanguageOfLocale();

} // namespace vgc
