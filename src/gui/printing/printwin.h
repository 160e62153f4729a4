#pragma once

#include "gui/dialogs/basedlg.h"
#include "gui/printing/reportpreview.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"

#include <QStringList>

#include <functional>

#include <memory>

class QAction;
class QComboBox;
class QPrinter;
class QLabel;
class QSpinBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;

namespace vgc {

class GameList;
class IncludegamFrame;
class MessageList;
class SortByFrame;

// The print window: report templates on the left, the preview of the chosen one on the right,
// and a template editor that opens beside the preview.
class PrintWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit PrintWin(QWidget *parent = nullptr);
    ~PrintWin() override;

    // Fills the template list and the games-to-include counts; the caller then runs the window.
    void Show(const QString &catalogFileName, GameList *catalog);

    // Leading digits of the zoom box's text, 100 without any; never below 1.
    static int ParseZoom(const QString &text);

    // The template list as it stands: the Templates folder, plus what Load template added.
    QTreeWidget *Templates() const { return m_list; }
    ReportPreview *Preview() const { return m_preview; }
    const ReportLayout &Layout() const { return m_layout; }
    const GameList &PrintList() const { return m_source.PrintList(); }
    QString JobTitle() const;
    QAction *action(const QString &name) const;

    void Refresh();
    void SelectTemplateFile(const QString &path); // adds it to the list when it is not there
    void SetZoom(int percent);
    int Zoom() const;
    void OpenDesigner();
    // "Save and refresh": a shipped template goes to the user's folder under its name.
    bool SaveDesigner();
    bool SaveDesignerAs();
    bool DesignerModified() const;
    // Asks to save pending edits of the template editor; false when the user cancels.
    bool CheckSaveDesigner();
    // The name "Save as" writes to, from a suggestion; empty cancels. A file dialog by default.
    std::function<QString(const QString &suggested)> ChooseSaveName;
    // The file "Export to PDF" writes; empty cancels. A file dialog by default.
    std::function<QString(const QString &suggested)> ChooseExportName;

protected:
    void TranslateWindow() override;
    void LoadOptions() override;
    void SaveOptions() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void createActions();
    void fillTemplates();
    void onSelectionChanged();
    void continueLayout();
    void finishLayout();
    void printReport();
    void exportPdf();
    void showPage();
    void loadTemplate();
    void applyZoomText();
    void showZoom();
    void updateTitle();
    QTreeWidgetItem *selectedItem() const;
    QTreeWidgetItem *addListed(const QString &path);
    void selectPath(const QString &path);
    void loadDesigner();
    bool writeDesigner(const QString &path);
    QString messageWith(int index, const QString &value) const;

    MessageList *m_messages;
    QTreeWidget *m_list;
    IncludegamFrame *m_include;
    SortByFrame *m_sortBy;
    QSplitter *m_split;
    QSplitter *m_rightSplit;
    ReportPreview *m_preview;
    QComboBox *m_zoom;
    QSpinBox *m_page;
    QLabel *m_pages;
    QWidget *m_editorPane;
    QsciScintilla *m_editor;
    std::unique_ptr<QPrinter> m_printer;

    GameList *m_catalog = nullptr;
    QString m_catalogFileName;
    ReportTemplate m_template;
    GameReportSource m_source;
    ReportLayout m_layout;
    QString m_editorFile; // the file the editor shows; empty for a new template
    bool m_refreshing = false;
    class QTimer *m_layoutTimer; // lays out the pages after the first ones a slice at a time
    bool m_switching = false;
};

} // namespace vgc
