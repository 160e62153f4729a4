#pragma once

#include "importing/importoptions.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

namespace vgc {

class PreviewTable;

// A failure of reading a source or of an import; the message is the text shown to the user.
class ImportError : public std::exception
{
public:
    // NotWellFormed: an XML source with a fault; ImportOptions::partialXml reads what comes before it.
    enum Kind { Source, NeedCatalogName, NoGameChecked, NoColumnAssigned, NotWellFormed, NotText };

    explicit ImportError(const QString &message, Kind kind = Source);
    const QString &message() const { return m_message; }
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind;
};

// Whether the file starts as an Access (Jet or ACE) database does; false when it cannot be read.
bool LooksLikeAccessDatabase(const QString &fileName);

// Where the value of one column comes from: -1 the cell text, 0..30 that field of the row's
// source game, 99 the source game's picture; and the field it goes to (the column's tag).
struct FieldCorresp
{
    int SourceField = -1;
    int TargetField = -1;
};
using FieldCorresps = std::vector<FieldCorresp>;

// One kind of import source. The engine reads its source into a preview table, proposes
// fields for the columns and tells the import where each value comes from.
class ImportEngine
{
public:
    explicit ImportEngine(const QString &name) : m_name(name) {}
    virtual ~ImportEngine() = default;
    ImportEngine(const ImportEngine &) = delete;
    ImportEngine &operator=(const ImportEngine &) = delete;

    const QString &Name() const { return m_name; }
    ImportOptions &options() { return m_options; }
    const ImportOptions &options() const { return m_options; }

    virtual void LoadRows(const QString &fileName, PreviewTable &table);
    virtual void AssignColumns(PreviewTable &table);
    virtual QString WebAddress() const;
    virtual QString FileFilter() const; // "description|*.a;*.b"
    virtual FieldCorresps FieldCorrespondence(const PreviewTable &table) const;
    virtual QString ConvertValue(int targetField, const QString &text) const;
    // Whether an empty source still reads something (a library found in its usual place).
    virtual bool ReadsWithoutSource() const { return false; }

    // Empty, or why the last source was read only in part (what came before the damage is kept).
    const QString &warning() const { return m_warning; }

protected:
    friend void FillPreview(ImportEngine &engine, const QString &fileName, PreviewTable &table);
    QString m_warning;

private:
    QString m_name;
    ImportOptions m_options;
};

// The game library of another program: found in its usual place under `home` when no source is
// named; its columns named by what they hold, the useful ones assigned.
class ImportEngineLibrary : public ImportEngine
{
public:
    using ImportEngine::ImportEngine;
    bool ReadsWithoutSource() const override { return true; }

    QString home; // where an empty source looks; empty: the user's home (tests point it elsewhere)

protected:
    QString homeFolder() const;
    // Names the first columns by `sources` and, when the engine assigns, gives them `tags`.
    void assignColumns(PreviewTable &table, std::initializer_list<const char *> sources, std::initializer_list<int> tags) const;
};

// Reads `fileName` into `table` (cleared first): rows, as many columns as the widest row, the
// engine's assignment, then captions. An empty file name changes nothing, unless the engine
// reads without one. On failure the
// table keeps what was built and the error is passed on.
void FillPreview(ImportEngine &engine, const QString &fileName, PreviewTable &table);

// A field by display name (letter case ignored) or else by attribute name (ASCII letter case
// ignored); -1 when neither.
int FieldIdOfHeader(const QString &name);

// The caption of a column with `tag`: a field's display name, the word "Picture", or empty.
QString ColumnCaption(int tag, const ImportOptions &options);
// Sets column k's field (a field id, PictureTag, or NoTag to not import it) and its caption.
void AssignColumn(PreviewTable &table, int k, int tag, const ImportOptions &options);

// The formats in the wizard's order.
enum class ImportFormat { Csv, Mdb, Kfx, GCstar, Qvr, Steam, Lutris };
inline constexpr int ImportFormatCount = 7;
QString FormatDisplayName(ImportFormat format); // "CSV Text / Excel", ...
QString FormatKey(ImportFormat format);         // preference key: "CSV", "MDB", "KFX", "GCS", "QVR", "STEAM", "LUTRIS"
// The game libraries of other programs (Steam, Lutris), as opposed to files.
inline bool IsLibraryFormat(ImportFormat format)
{
    return format == ImportFormat::Steam || format == ImportFormat::Lutris;
}
std::unique_ptr<ImportEngine> CreateImportEngine(ImportFormat format);

} // namespace vgc
