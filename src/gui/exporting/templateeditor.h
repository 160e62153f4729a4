#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QsciScintilla;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace vgc {

class FileManager;

// The HTML page of the export window: the full-list and individual-page templates, one of them
// in the editor, their files, the recent templates, the tag menu and a preview.
class TemplateEditor : public QWidget
{
    Q_OBJECT

public:
    enum Kind { Full = 0, Individual = 1 };

    explicit TemplateEditor(QWidget *parent = nullptr);

    // The texts the documents use (the window's translated messages 0, 1, 9 and 10).
    void SetMessages(const QString &saveError, const QString &loadError, const QString &askFull, const QString &askIndividual);

    // What the file name shows while the displayed template has no file.
    void SetNewTemplateCaption(const QString &caption);

    int Displayed() const { return m_displayed; }
    void Display(int kind);
    // The text of a template, the editor's text for the displayed one.
    QString Text(int kind) const;
    void SetText(int kind, const QString &text);
    FileManager *Files(int kind) const { return m_docs[size_t(kind)].files; }
    QsciScintilla *Editor() const { return m_editor; }

    bool ExportBoth() const;
    void SetExportBoth(bool both);

    // Opens `fileName` into a template; a failure is reported when `report` is on, and leaves
    // the template empty otherwise.
    bool OpenTemplate(int kind, const QString &fileName, bool report = true);
    QStringList RecentFiles() const { return m_recent; }
    void SetRecentFiles(const QStringList &files, int maximum);
    // Asks to save each modified template; false when the user cancels.
    bool CheckSaveAll();

    // The "Insert Tag" menu (also in the editor's context menu).
    QMenu *TagMenu() const { return m_tagMenu; }
    void InsertTag(const QString &tag);

    // The preview of the displayed template; the window fills it on request.
    QTextBrowser *PreviewBrowser() const { return m_preview; }
    QTabWidget *Tabs() const { return m_tabs; }
    // Shows the rendered file; its folder holds the pages and pictures it refers to.
    void ShowPreview(const QString &file, const QString &error = QString());

    // Folder slot of the template dialogs, kept in step with the dialogs.
    void SetInitialFolder(const QString &folder);

signals:
    void previewRequested();
    void fileNameChanged();

private:
    struct Document
    {
        QString text;
        FileManager *files = nullptr;
    };

    void storeEditor();
    void loadEditor();
    void addRecent(const QString &fileName);
    void rebuildRecentMenu();
    void updateFileLabel();
    void showContextMenu(const QPoint &pos);
    FileManager *displayedFiles() const { return m_docs[size_t(m_displayed)].files; }

    QsciScintilla *m_editor;
    QTabWidget *m_tabs;
    QTextBrowser *m_preview;
    QString m_previewFile;
    QToolButton *m_full;
    QToolButton *m_individual;
    QToolButton *m_export;
    QAction *m_exportBoth;
    QAction *m_exportSelected;
    QLabel *m_fileLabel;
    QMenu *m_tagMenu;
    QMenu *m_recentMenu;
    std::array<Document, 2> m_docs;
    int m_displayed = Full;
    bool m_loading = false;
    bool m_report = true;
    QStringList m_recent;
    int m_recentMax = 5;
    QString m_saveError = QStringLiteral("Unable to save file \"%s\": %s");
    QString m_loadError = QStringLiteral("Unable to load file \"%s\": %s");
    QString m_newTemplate = QStringLiteral("(new template)");
};

} // namespace vgc
