#pragma once

#include "importing/importengine.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMimeData;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace vgc {

class GameList;
class PreviewTable;
struct ImportSummary;

// The texts the pages show that are not control captions (the wizard's translated list).
struct ImportTexts
{
    QString picture = QStringLiteral("Picture");
    QString doNotImport = QStringLiteral("Do not import this field");
    QString header = QStringLiteral("This allows to import games from %s");
    QString notText = QStringLiteral("\"%s\" is not a text file; choose a file of delimited text.");
    QString notDatabase = QStringLiteral("\"%s\" is not an Access database.");
};

// One page of the import wizard: the source file, the preview with its column fields and row
// checks, the picture and duplicate choices. The base serves the formats without options of
// their own; the delimited-text and query pages add theirs above the preview.
class ImportFrame : public QWidget
{
    Q_OBJECT

public:
    ImportFrame(ImportFormat format, std::unique_ptr<ImportEngine> engine, const ImportTexts &texts,
                QWidget *parent = nullptr);
    ~ImportFrame() override;

    ImportFormat format() const { return m_format; }
    ImportEngine &engine() const { return *m_engine; }
    PreviewTable &preview() const { return *m_table; }
    void SetCatalogFile(const QString &fileName) { m_catalogFile = fileName; }

    virtual void LoadSettings();
    virtual void SaveSettings();
    // Reads the source again into the preview; a read failure is shown and the preview keeps
    // what was read before it.
    virtual void Reload();
    // Adds the checked rows to `list` as new games; throws ImportError, leaving `list` as it was.
    int ImportInto(GameList &list, ImportSummary *summary = nullptr);
    // Reads the source into the preview when it names a file that exists, saying nothing on failure.
    void ReloadQuietly();

    // The column menu for column k: one entry per importable field, the picture, and "do not import".
    QMenu *ColumnMenu(int k);
    void AssignColumnField(int k, int tag);
    QMenu *RowMenu() const { return m_rowMenu; }
    // The field a drag from the field list carries (NoDrop when it carries none).
    static constexpr int NoDrop = -2;
    static int DraggedField(const QMimeData *mime);
    QListWidget *FieldList() const { return m_fields; }

    QString SourceFile() const;
    void SetSourceFile(const QString &fileName);
    // Chooses the file in the open dialog; replaceable by tests (empty = cancelled).
    std::function<QString(const QString &filter, const QString &folder, const QString &preset)> ChooseFile;
    void Browse();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Where a page puts its own options, above the preview.
    QVBoxLayout *optionsArea() const { return m_options; }
    // The engine's options from the preferences as the controls left them.
    void syncEngineOptions();
    // A page's own options that the preferences do not hold, put into the engine's.
    virtual void pageOptions(ImportOptions &) const {}
    // The preview was read again; a page may assign its columns.
    virtual void previewLoaded() {}
    // The error of a failed read in the window's words.
    QString errorText(const ImportError &e) const;

    QLabel *m_header;
    QCheckBox *m_allowDup;
    QCheckBox *m_autoAssign;
    QComboBox *m_pictures;
    QLineEdit *m_sourceFile;
    QPushButton *m_browse;
    QPushButton *m_reload;
    QTableView *m_view;
    QListWidget *m_fields;
    ImportTexts m_texts;
    bool m_quiet = false; // a refresh the user did not ask for reports nothing

private:
    void checkSelected(bool checked);
    void fitColumns();
    int headerColumnAt(const QPoint &pos) const;

    ImportFormat m_format;
    std::unique_ptr<ImportEngine> m_engine;
    PreviewTable *m_table;
    QVBoxLayout *m_options;
    QMenu *m_rowMenu;
    QMenu *m_columnMenu = nullptr;
    QString m_catalogFile;
};

// Delimited text: delimiter, quote, line-break text, header row, saved column assignments.
class ImportFrameCSV : public ImportFrame
{
    Q_OBJECT

public:
    ImportFrameCSV(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;
    void SaveFields();
    void LoadFields();

protected:
    void previewLoaded() override;

private:
    void updateAutoAssign();
    bool m_loading = false;

    QCheckBox *m_firstLineHeaders;
    QComboBox *m_delim;
    QComboBox *m_quote;
    QComboBox *m_linebreaks;
};

// Access databases: the table and the condition of the query.
class ImportFrameQuery : public ImportFrame
{
    Q_OBJECT

public:
    ImportFrameQuery(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;
    void Reload() override;

private:
    QComboBox *m_from;
    QLineEdit *m_where;
};

// A game library of another program: what to do with games the catalog holds already, and
// whether the play time goes into the comments.
class ImportFrameLibrary : public ImportFrame
{
    Q_OBJECT

public:
    ImportFrameLibrary(ImportFormat format, std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void pageOptions(ImportOptions &options) const override;

    QComboBox *m_duplicates;
    QCheckBox *m_playTime;
};

// Steam: the client's folder, and the games the account owns through the Web API (the key is
// kept in the keyring, never in the preferences).
class ImportFrameSteam : public ImportFrameLibrary
{
    Q_OBJECT

public:
    ImportFrameSteam(std::unique_ptr<ImportEngine> engine, const ImportTexts &texts, QWidget *parent = nullptr);

    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void pageOptions(ImportOptions &options) const override;

private:
    void updateOwned();

    QCheckBox *m_owned;
    QLineEdit *m_steamId;
    QLineEdit *m_key;
    QString m_storedKey;
};

// The page of a format.
ImportFrame *CreateImportFrame(ImportFormat format, const ImportTexts &texts, QWidget *parent);

} // namespace vgc
