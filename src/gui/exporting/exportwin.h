#pragma once

#include "exporting/exportoptions.h"
#include "gui/dialogs/basedlg.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;

namespace vgc {

class FieldsFrame;
class GameList;
class IncludegamFrame;
class MainWindow;
class MessageList;
class SortByFrame;
class TemplateEditor;

// The export window: the format, the games to include, the sort, the format's options, and
// the export itself through the writers. It works on the catalog itself: the chosen sort stays.
class ExportWin : public BaseDlg
{
    Q_OBJECT

public:
    ExportWin(GameList *catalog, const QString &catalogFileName, QWidget *parent = nullptr);
    ~ExportWin() override;

    // Shows the window modally; true when at least one export ran (the catalog was sorted).
    static bool Show(GameList *catalog, const QString &catalogFileName, QWidget *parent);

    // -1 shows the empty page.
    void SelectFormat(int index);
    int SelectedFormat() const;
    // "&Export...": asks for the target and runs the format's writer; true when it succeeded.
    bool ExportNow();
    bool exported() const { return m_exported; }

    // The options of the next export as the controls show them.
    ExportOptions CurrentOptions() const;
    // Renders the displayed template over the first games into the template editor's preview.
    void PreviewTemplate();

    TemplateEditor *Templates() const { return m_templates; }
    MessageList *messages() const { return m_messages; }

    // The save dialog: title, filter, default extension, folder, proposed name; empty when
    // cancelled. Replaceable by tests.
    std::function<QString(const QString &, const QString &, const QString &, const QString &, const QString &)> ChooseTarget;

    void done(int result) override;

protected:
    void TranslateWindow() override;
    void LoadOptions() override;
    void SaveOptions() override;

private:
    QWidget *createCsvPage();
    QWidget *createSqlPage();
    QWidget *createPicturesPage();
    QWidget *createXmlPage();
    void applySqlUpdateRule();
    void updateCopyBoxes();
    void applyMessages();

    GameList *m_catalog;
    QString m_catalogFile;
    MessageList *m_messages;
    QListWidget *m_formats;
    QStackedWidget *m_pages;
    IncludegamFrame *m_includegam;
    SortByFrame *m_sortBy;
    QGroupBox *m_images;
    QCheckBox *m_copyPictures;
    QCheckBox *m_copyPicturesNew;
    TemplateEditor *m_templates;

    QComboBox *m_csvDelimiter = nullptr;
    QComboBox *m_csvBloc = nullptr;
    QComboBox *m_csvLinebreaks = nullptr;
    QCheckBox *m_csvTitles = nullptr;
    FieldsFrame *m_csvFields = nullptr;

    QLineEdit *m_sqlTable = nullptr;
    QCheckBox *m_sqlUpdate = nullptr;
    QCheckBox *m_sqlDrop = nullptr;
    QCheckBox *m_sqlCreate = nullptr;
    QComboBox *m_sqlLinebreaks = nullptr;
    FieldsFrame *m_sqlFields = nullptr;

    QRadioButton *m_imgAppend = nullptr;
    QRadioButton *m_imgNumber = nullptr;
    QRadioButton *m_imgTitle = nullptr;

    QRadioButton *m_xmlOriginal = nullptr;
    QRadioButton *m_xmlNumber = nullptr;
    QRadioButton *m_xmlTitle = nullptr;
    QCheckBox *m_xmlPrefix = nullptr;

    std::unique_ptr<QTemporaryDir> m_previewDir;
    bool m_exported = false;
    bool m_running = false;
    bool m_cancelRequested = false;
};

// File/Export of the main window: commits the form, marks the list state, runs the window and
// rebuilds the list when an export sorted the catalog.
void ExportFromMainWindow(MainWindow *main);

} // namespace vgc
