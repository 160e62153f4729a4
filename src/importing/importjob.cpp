/*
 * Turns the checked rows of a preview table into games of a catalog and brings their pictures
 * along. ImportInto checks its preconditions first. It then builds each game from the engine's
 * field correspondences, copying from the row's source game or converting the cell text.
 * DuplicateIndex decides whether the row is added, skipped or merged into a catalog game, and
 * PictureImport brings the picture and records every file it writes; the new games are numbered
 * last. Any exception restores the list and the updated games from snapshots and deletes the
 * written files before it is rethrown; SaveFields, LoadFields and ColumnLayoutKey store a column
 * assignment and find it again per source layout.
 */
#include "importing/importjob.h"

#include "catalog/fields.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "catalog/logging.h"
#include "catalog/stringcache.h"
#include "importing/importengine.h"
#include "importing/previewtable.h"
#include "importing/steamengine.h"
#include "settings/storedfields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace vgc {

namespace {

// Backslashes become slashes so that QFileInfo splits a Windows-style path such as "C:\pics\a.jpg"
// into folder and file name on every platform.
QString slashed(const QString &path)
{
    return QString(path).replace(u'\\', u'/');
}

// The suffix after the last dot, with its dot: "pics\cover.front.JPG" gives ".JPG"; a name with no
// dot gives an empty string.
QString extensionOf(const QString &value)
{
    const QString suffix = QFileInfo(slashed(value)).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// True for names like "." or "..", which would name a folder rather than a file; also true for an
// empty name, since all_of holds on an empty range.
bool onlyDots(const QString &name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c == u'.'; });
}

// Brings a picture over to a new game and remembers the files it writes.
class PictureImport
{
public:
    // `options` is held by reference and must outlive this object. The catalog folder keeps a
    // trailing slash so that file names can be appended to it; with no catalog file it stays
    // empty, which ImportInto allows only for the store and absolute-link methods.
    PictureImport(const ImportOptions &options, const QString &catalogFile, const QString &sourceFolder)
        : m_options(options), m_catalogFile(catalogFile), m_sourceFolder(sourceFolder)
    {
        if (!catalogFile.isEmpty())
            m_catalogFolder = QFileInfo(catalogFile).absolutePath() + u'/';
    }

    QStringList &created() { return m_created; }

    // A row with a source game takes that game's picture and ignores `cellValue`. A picture the
    // source holds in memory is written or stored as it is; otherwise `value` names a file,
    // resolved against the source folder, and the method decides whether its bytes are stored,
    // copied next to the catalog or only linked. The link methods set the name even when no file
    // is there, while store and copy need a readable file and leave the game without a picture
    // otherwise.
    void bring(Game &game, const Game *source, const QString &cellValue)
    {
        const QString value = source ? source->pictureName() : cellValue;
        if (value.isEmpty())
            return;
        const bool stored = source && source->hasPictureData();
        const int method = m_options.picImport;
        if (stored) {
            if (method == PicCopyLink)
                writeNew(game, source->pictureData(), value);
            else // linking to a stored picture would point at no file: keep it stored
                store(game, source->pictureData(), source->pictureName());
            return;
        }
        const QString path = full(value);
        // A file that is there but holds no picture is not brought over by any method.
        if (QFileInfo(path).isFile() && !holdsPicture(path))
            return;
        switch (method) {
        case PicStore: {
            QFile file(path);
            if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
                const QByteArray data = file.readAll();
                if (file.error() == QFileDevice::NoError) {
                    // A stored picture keeps only an extension as its name, taken from the value
                    // or, when that has none, from the signature of its bytes.
                    QString ext = extensionOf(value);
                    if (ext.isEmpty())
                        ext = PictureExtension(PictureSignature(data));
                    store(game, data, ext);
                }
            }
            break;
        }
        case PicCopyLink:
        case PicCopyUnlessStored: {
            if (!QFileInfo(path).isFile()) // only files: never a folder or a device
                break;
            const QString target = NewPictureName(game, value, m_catalogFile, m_catalogFolder, m_options);
            // QFile::copy does not overwrite an existing file; on failure nothing is recorded and
            // the game keeps no picture. Only the file name is kept, since the copy lies in the
            // catalog folder.
            if (QFile::copy(path, target)) {
                m_created << target;
                game.setPictureName(QFileInfo(target).fileName());
            }
            break;
        }
        case PicAbsoluteLink:
            game.setPictureName(path);
            break;
        case PicRelativeLink:
            // Relative to the catalog folder, which is not empty here because ImportInto refuses
            // this method for an unnamed catalog.
            game.setPictureName(QDir(m_catalogFolder).relativeFilePath(path));
            break;
        default:
            break;
        }
    }

    // Deletes every file this import wrote, so that a failed import leaves no picture files
    // behind.
    void removeCreated()
    {
        for (const QString &f : std::as_const(m_created))
            QFile::remove(f);
        m_created.clear();
    }

private:
    // Only the first 16 bytes are read, which PictureSignature judges the type from; a file that
    // cannot be opened counts as holding no picture.
    static bool holdsPicture(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && PictureSignature(file.read(16)) != PictureType::Unknown;
    }

    // When ResolvePath leaves the value relative, QFileInfo makes it absolute against the
    // process's current folder.
    QString full(const QString &value) const
    {
        const QString resolved = ResolvePath(value, m_sourceFolder);
        return QDir::isAbsolutePath(resolved) ? QDir::cleanPath(resolved) : QFileInfo(resolved).absoluteFilePath();
    }

    static void store(Game &game, const QByteArray &data, const QString &name)
    {
        game.setPictureData(data);
        game.setPictureName(name);
    }

    // NewOnly makes the open fail rather than overwrite an existing file. The target is recorded
    // before writing so that a failed or short write can remove both the file and its record,
    // leaving the game without a picture name.
    void writeNew(Game &game, const QByteArray &data, const QString &value)
    {
        const QString target = NewPictureName(game, value, m_catalogFile, m_catalogFolder, m_options);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        m_created << target;
        if (file.write(data) != data.size() || !file.flush()) {
            file.close();
            QFile::remove(target);
            m_created.removeLast();
            return;
        }
        game.setPictureName(QFileInfo(target).fileName());
    }

    const ImportOptions &m_options;
    QString m_catalogFile;
    QString m_catalogFolder;
    QString m_sourceFolder;
    QStringList m_created;
};

// A different source field is copied through its formatted text, which SetFieldValue reads for the
// target; a source field that is not valid gives the target empty text.
void copyField(Game &game, int target, const Game &source, int from)
{
    if (target == from) { // same field: take the stored value, nothing lost in formatting
        if (target == Checked)
            game.setChecked(source.checked());
        else if (Game::isIntField(target))
            game.setIntValue(target, source.intValue(target));
        else
            game.setText(target, source.text(target));
        return;
    }
    game.SetFieldValue(target, isValidField(from) ? source.GetFieldValue(from, false) : QString());
}

// Numbers the new games that have none, in import order.
void numberNewGames(GameList &list, const std::vector<GamePtr> &added, bool firstAvailable)
{
    // `used` holds every positive number in the list, new games with imported numbers included;
    // once sorted it is walked a single time alongside the candidate. Example: with used 1, 2, 4
    // and two unnumbered games, the first gets 3, then candidate 4 meets the used 4 and becomes 5
    // for the second. A repeated used value is stepped over without raising the candidate twice.
    if (firstAvailable) {
        std::vector<qint32> used;
        used.reserve(size_t(list.Count()));
        for (const GamePtr &g : list)
            if (g->number() >= 1)
                used.push_back(g->number());
        std::sort(used.begin(), used.end());
        size_t i = 0;
        qint32 candidate = 1;
        for (const GamePtr &g : added) {
            if (g->number() >= 1)
                continue;
            while (i < used.size() && used[i] <= candidate) {
                if (used[i] == candidate)
                    ++candidate;
                ++i;
            }
            g->setNumber(candidate++);
        }
    } else {
        // Numbering otherwise continues after the highest number in the list: with a highest of 7,
        // two unnumbered games get 8 and 9.
        qint32 next = 0;
        for (const GamePtr &g : list)
            next = std::max(next, g->number());
        for (const GamePtr &g : added)
            if (g->number() < 1)
                g->setNumber(++next);
    }
    // The list ends sorted by number, so the games appended by the import take their places by
    // number.
    list.SortByField(Number);
}

// The games an imported one may repeat: by the Steam app id of the web address, else by title
// and platform (letter case and surrounding spaces ignored). Two games with different app ids
// are different games, whatever their titles.
class DuplicateIndex
{
public:
    // QHash::insert replaces an earlier game with the same key, so the game added last is the one
    // found.
    void add(const GamePtr &game)
    {
        if (const qint64 app = SteamAppIdOfAddress(game->text(URL)); app > 0)
            m_byApp.insert(app, game);
        if (const QString key = titleKey(*game); !key.isEmpty())
            m_byTitle.insert(key, game);
    }

    // An app id match wins. A title match is refused only when both games have app ids and they
    // differ; a game without an app id matches a titled game whatever that game's app id.
    GamePtr find(const Game &game) const
    {
        const qint64 app = SteamAppIdOfAddress(game.text(URL));
        if (app > 0)
            if (GamePtr found = m_byApp.value(app))
                return found;
        const QString key = titleKey(game);
        if (key.isEmpty())
            return nullptr;
        GamePtr found = m_byTitle.value(key);
        if (found && app > 0) {
            const qint64 other = SteamAppIdOfAddress(found->text(URL));
            if (other > 0 && other != app)
                return nullptr;
        }
        return found;
    }

private:
    static QString titleKey(const Game &game)
    {
        const QString title = game.text(OriginalTitle).trimmed();
        if (title.isEmpty())
            return QString();
        // The 0x1f separator keeps title "ab" on platform "c" apart from title "a" on platform
        // "bc". A game with no title gets no key and can be matched only by app id.
        return title.toCaseFolded() + QChar(0x1f) + game.text(Platform).trimmed().toCaseFolded();
    }

    QHash<qint64, GamePtr> m_byApp;
    QHash<QString, GamePtr> m_byTitle;
};

// Gives `target` the values of `source` in the assigned fields that are not empty; its number stays.
void updateFrom(Game &target, const Game &source, const FieldCorresps &corresps)
{
    // Number is skipped so that the catalog game keeps its own; empty values never overwrite what
    // it holds.
    for (const FieldCorresp &c : corresps) {
        const int field = c.TargetField;
        if (!IsImportable(field) || field == Number)
            continue;
        const QString value = source.GetFieldValue(field, false);
        if (!value.isEmpty())
            target.SetFieldValue(field, value);
    }
}

} // namespace

QString NewPictureName(const Game &game, const QString &value, const QString &catalogFile, const QString &catalogFolder,
                       const ImportOptions &options)
{
    // Example with picNaming 1: game 12 and value "D:\scans\cover.png" give "12.png". Inside
    // ImportInto pictures are brought before numberNewGames runs, so a game whose number comes
    // only from that numbering has none yet and falls back to "Picture" plus the extension.
    const QString ext = extensionOf(value);
    QString name;
    switch (options.picNaming) {
    case 1:
        if (game.number() > 0)
            name = QString::number(game.number()) + ext;
        break;
    case 2: {
        const QString title = game.GetFieldValue(FormattedTitle, false);
        if (!title.isEmpty() && !onlyDots(ValidFileName(title)))
            name = ValidFileName(title) + ext;
        break;
    }
    default: {
        // The original file name; a bare extension (a stored picture) has none.
        const QString stem = QFileInfo(slashed(value)).completeBaseName();
        if (!stem.isEmpty() && !onlyDots(stem))
            name = stem + ext;
        break;
    }
    }
    // The fallback covers a number of 0 and a title or stem that is empty or only dots.
    if (name.isEmpty())
        name = QLatin1String("Picture") + ext;
    // With the prefix, catalog "games.vgc" and name "12.png" give "games_12.png"; the folder's
    // trailing separator lets the name be appended directly.
    if (options.catalogPrefix)
        name = QStringLiteral("%1_%2").arg(QFileInfo(catalogFile).completeBaseName(), name);
    return UniqueFileName(catalogFolder + name, QStringLiteral("_"));
}

int ImportInto(GameList &list, const PreviewTable &table, const ImportEngine &engine, const QString &catalogFile,
               const QString &sourceFile, QStringList *createdFiles, ImportSummary *summary)
{
    const ImportOptions &options = engine.options();
    const int method = options.picImport;
    // These three methods place or link files relative to the catalog folder, which an unnamed
    // catalog lacks. All three checks throw before the list is touched.
    if (catalogFile.isEmpty() && (method == PicCopyLink || method == PicCopyUnlessStored || method == PicRelativeLink))
        throw ImportError(QStringLiteral("For this picture importation methode, the catalog must have a name; please "
                                         "save it somewhere and try again"),
                          ImportError::NeedCatalogName);
    if (table.CheckedCount() == 0)
        throw ImportError(QStringLiteral("No game to import"), ImportError::NoGameChecked);
    if (!table.AnyColumnAssigned())
        throw ImportError(QStringLiteral("You did not assign a field to any column. Click on column headers for this."),
                          ImportError::NoColumnAssigned);

    // Snapshot of the catalog's game pointers; the catch block rebuilds the list from it, which
    // drops every added game and restores the original order.
    const std::vector<GamePtr> before(list.begin(), list.end());
    const QString sourceFolder = sourceFile.isEmpty() ? QString() : QFileInfo(sourceFile).absolutePath();
    PictureImport pictures(options, catalogFile, sourceFolder);
    std::vector<GamePtr> added;
    // Catalog games an update changed, with their values before it.
    std::vector<std::pair<GamePtr, Game>> originals;
    int renumbered = 0, skipped = 0, updated = 0;
    try {
        const FieldCorresps corresps = engine.FieldCorrespondence(table);
        // Numbers held by the games other than the one being filled (duplicates check).
        QHash<qint32, int> numbers;
        // Filled only when duplicate numbers are not allowed; it counts how many games hold each
        // number, zero included.
        if (!options.allowDup)
            for (const GamePtr &g : before)
                ++numbers[g->number()];
        StringCache repeated;
        added.reserve(size_t(table.CheckedCount()));
        list.reserve(list.Count() + table.CheckedCount());

        // With DupAdd no lookup is made and each game enters the list as soon as its row starts;
        // otherwise a game enters only after it proves to repeat none, so skipped and merged rows
        // never reach the list.
        const bool findDuplicates = options.duplicates == DupSkip || options.duplicates == DupUpdate;
        DuplicateIndex duplicates;
        if (findDuplicates)
            for (const GamePtr &g : before)
                duplicates.add(g);

        table.ForEachRow([&](int, const PreviewRow &row) {
            if (!row.checked)
                return;
            auto game = std::make_shared<Game>();
            game->InitFields();
            if (!findDuplicates) {
                list.Add(game);
                added.push_back(game);
            }
            const Game *source = row.source.get();
            int pictureColumn = -1;
            // A target of -1 marks an unassigned column and takes no value. With several picture
            // columns only the last is used, as pictureColumn is overwritten.
            for (size_t k = 0; k < corresps.size(); ++k) {
                const auto [from, target] = corresps[k];
                if (target == PictureTag) {
                    pictureColumn = int(k); // after the other fields, which may name the file
                    continue;
                }
                // A row with a source game copies from it only where the column has a source
                // field; other columns, those with source -1 included, fall back to the cell text.
                if (source && from != -1)
                    copyField(*game, target, *source, from);
                else if (target == Date) // a file's date: the fixed form first, then the user's
                    game->setIntValue(Date, ParseFileDate(engine.ConvertValue(target, row.cells.value(qsizetype(k)))));
                else if (target != -1) {
                    QString value = engine.ConvertValue(target, row.cells.value(qsizetype(k)));
                    if (FieldKindOf(target) == FieldKind::LongText) {
                        // A long text of its own is kept packed by the game; one still shared
                        // with the row would stay in two bytes a character.
                        value.detach();
                    } else if (Game::isTextField(target)) {
                        // Platforms, publishers, ...: games share one copy of a value that repeats.
                        const std::string_view key(reinterpret_cast<const char *>(value.constData()), size_t(value.size()) * 2);
                        value = repeated.get(target, key, [&value](std::string_view) { return value; });
                    }
                    game->SetFieldValue(target, value);
                }
                // Checked right after the Number column is filled: a number already taken is
                // cleared to 0 and later replaced by a fresh one from numberNewGames.
                if (!options.allowDup && target == Number && game->number() > 0 && numbers.value(game->number()) > 0) {
                    game->setNumber(0);
                    ++renumbered;
                }
            }
            if (findDuplicates) {
                if (const GamePtr existing = duplicates.find(*game)) {
                    if (options.duplicates == DupSkip) {
                        ++skipped;
                        return;
                    }
                    // Only the first row to hit a catalog game saves its copy, so undoing restores
                    // the game as it was before the import, however many rows updated it.
                    if (std::none_of(originals.begin(), originals.end(), [&](const auto &o) { return o.first == existing; }))
                        originals.emplace_back(existing, *existing);
                    updateFrom(*existing, *game, corresps);
                    // A picture is brought only to a game that has neither a picture name nor
                    // stored picture data, so an existing picture is never replaced.
                    if (pictureColumn >= 0 && existing->pictureName().isEmpty() && !existing->hasPictureData())
                        pictures.bring(*existing, source, engine.ConvertValue(PictureTag, row.cells.value(pictureColumn)));
                    existing->squeeze();
                    ++updated;
                    return;
                }
                list.Add(game);
                added.push_back(game);
                // Indexing the newly added game lets a later row that repeats it be skipped or
                // merged too.
                duplicates.add(game);
            }
            if (pictureColumn >= 0)
                pictures.bring(*game, source, engine.ConvertValue(PictureTag, row.cells.value(pictureColumn)));
            // Counting the new game's number here makes a later row carrying the same number count
            // as taken and be renumbered.
            if (!options.allowDup)
                ++numbers[game->number()];
            game->squeeze();
        });
        // Runs once after all rows, so it sees every number the rows kept.
        numberNewGames(list, added, options.firstAvailable);
    } catch (...) {
        // On any exception the updated games get back their saved copies, the list is rebuilt from
        // `before` and the written picture files are deleted; the same exception is then rethrown.
        for (auto &[game, old] : originals)
            *game = old;
        list.Clear();
        for (const GamePtr &g : before)
            list.Add(g);
        pictures.removeCreated();
        throw;
    }
    if (createdFiles)
        *createdFiles = pictures.created();
    qCInfo(lcImport).noquote() << QStringLiteral("imported %1 games from %2 (%3 renumbered, %4 picture files made, %5 already there skipped, %6 updated)")
                                    .arg(QString::number(added.size()), sourceFile, QString::number(renumbered),
                                         QString::number(pictures.created().size()), QString::number(skipped), QString::number(updated));
    if (summary) {
        summary->added = int(added.size());
        summary->renumbered = renumbered;
        // Only rows that were not checked count here; rows skipped as duplicates are counted apart
        // in `skipped`.
        summary->unchecked = table.RowCount() - table.CheckedCount();
        summary->skipped = skipped;
        summary->updated = updated;
        // `old` is moved out of `originals`, which is not used afterwards; the summary owns the
        // copies while the games themselves stay in the list.
        for (auto &[game, old] : originals)
            summary->updatedGames.emplace_back(game.get(), std::make_shared<const Game>(std::move(old)));
    }
    return int(added.size());
}

// The picture column is saved as the fixed word "Picture", not its translation, so a saved list
// loads under any language. Trailing empty entries are dropped: a table whose last two of five
// columns are unassigned saves three names.
QStringList SaveFields(const PreviewTable &table)
{
    QStringList fields;
    for (int k = 0; k < table.ColumnCount(); ++k) {
        const int tag = table.column(k).tag;
        fields << (tag == PictureTag ? QStringLiteral("Picture") : IsImportable(tag) ? AttributeName(tag) : QString());
    }
    while (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

void LoadFields(PreviewTable &table, const QStringList &fields, const ImportOptions &options)
{
    for (int k = 0; k < table.ColumnCount(); ++k) {
        const QString name = fields.value(k);
        int tag = NoTag;
        // Either the current translation or the fixed word marks the picture column. Columns past
        // the end of `fields` get an empty name and so NoTag, which undoes the trimming SaveFields
        // does.
        if (!name.isEmpty() && (name == options.pictureWord || name == QLatin1String("Picture")))
            tag = PictureTag;
        else if (const int field = FieldIdOfStoredName(name); IsImportable(field))
            tag = field;
        AssignColumn(table, k, tag, options);
    }
}

QString ColumnLayoutKey(const PreviewTable &table)
{
    // The column count comes first so that no columns ("0") and one column with an empty source
    // ("1" and the separator) give different keys.
    QStringList parts{QString::number(table.ColumnCount())};
    for (int k = 0; k < table.ColumnCount(); ++k)
        parts << table.column(k).source;
    return parts.join(QChar(0x1f));
}

} // namespace vgc
