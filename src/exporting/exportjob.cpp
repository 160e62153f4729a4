/*
 * Runs one export of a catalog to a chosen format and holds the helpers every format uses. Run
 * resets the job's error and progress, refuses an output that conflicts with the catalog file,
 * prepares the naming state, and sorts the catalog for every format but pictures. It then calls
 * that format's exporter. Helpers report problems by throwing Failure, which Run catches into
 * m_error and a false result; a cancel throws the same with an empty message. Prepare and
 * IndividualFileName share the per-run naming state, so names are stable only within one Run.
 */
#include "exporting/exportjob.h"

#include "exporting/exportutil.h"

#include "catalog/appinfo.h"
#include "catalog/catalogdocument.h"
#include "catalog/fileutil.h"
#include "catalog/gamechoice.h"
#include "catalog/gamelist.h"

#include <QDir>
#include <QFileInfo>

namespace vgc {

namespace {

// Indexed by int(ExportFormat), so the rows must stay in the enum's order.
constexpr ExportFormatInfo kFormats[ExportFormatCount] = {
    {"HTML", "html", "HTML Files (*.html, *.htm)|*.html;*.htm", 5, "HTML"},
    {"CSV Text / Excel", "csv", "CSV & tab-delimited text|*.csv;*.txt", 6, "CSV"},
    {"SQL", "sql", "SQL Commands (*.sql, *.txt)|*.sql;*.txt", 7, "SQL"},
    {"Pictures", "", "PNG, JPEG, GIF (*.png, *.jpg, *.jpe, *.jpeg, *.gif)|*.png;*.jpg;*.jpe;*.jpeg;*.gif", 8, ""},
    {"XML (Velmaris Game Catalog)", "xml", "Velmaris Game Catalog (*.xml)|*.xml", 11, "XML"},
    {"QVR (Velmaris Game Catalog)", "qvr", "Velmaris Game Catalog (*.qvr)|*.qvr", 12, "QVR"},
};

} // namespace

const ExportFormatInfo &FormatInfo(ExportFormat format)
{
    const int i = int(format);
    // An out-of-range format falls back to the first row instead of reading past the table.
    return kFormats[i >= 0 && i < ExportFormatCount ? i : 0];
}

QStringList DefaultExportMessages()
{
    // A text's position is its index for message(). message(0) is formatted with a file name and a
    // cause, and message(3) with a target.
    return {
        QStringLiteral("Unable to save file \"%s\": %s"),
        QStringLiteral("Unable to load file \"%s\": %s"),
        QStringLiteral("Initializing..."),
        QStringLiteral("Exporting to %s ..."),
        QStringLiteral("Copying files ..."),
        QStringLiteral("Export to HTML"),
        QStringLiteral("Export to CSV"),
        QStringLiteral("Export to SQL"),
        QStringLiteral("Export images"),
        QStringLiteral("HTML template for Full listing has been modified. Do you want to save it?"),
        QStringLiteral("HTML template for Individual listing has been modified. Do you want to save it?"),
        QStringLiteral("Export to XML"),
        QStringLiteral("Export to QVR"),
    };
}

QString ProposedExportFileName(ExportFormat format, const QString &catalogFileName, bool rememberLastFile,
                               const QString &lastFile)
{
    // With rememberLastFile the name comes from the last export, otherwise from the catalog. Only
    // the file part is kept, and its extension is replaced by the format's default. An empty name
    // proposes nothing.
    const QString name = FileNamePart(rememberLastFile ? lastFile : catalogFileName);
    if (name.isEmpty())
        return QString();
    return StripExtension(name) + u'.' + QLatin1String(FormatInfo(format).defaultExtension);
}

QString MakePictureSizeAttributes(int width, int height)
{
    QString s;
    // A negative size means none is forced. Either attribute can appear alone, each with a leading
    // space so it fits straight into a tag.
    if (width >= 0)
        s = QStringLiteral(" width=\"%1\"").arg(width);
    if (height >= 0)
        s += QStringLiteral(" height=\"%1\"").arg(height);
    return s;
}

QString SqlTableName(const QString &text, QString *error)
{
    // Empty text gives the default table name, and a leading digit gets "_" in front, so "9lives"
    // becomes "_9lives". Any character other than ASCII letters, digits and "_" returns an empty
    // name, and the message quotes the text as given.
    QString name = text.isEmpty() ? QStringLiteral("Games") : text;
    if (name.front().isDigit())
        name.prepend(u'_');
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok) {
            if (error)
                *error = QStringLiteral("The table name \"%1\" may hold only letters (A-Z), digits and \"_\".").arg(text);
            return QString();
        }
    }
    return name;
}

ExportJob::ExportJob(GameList &catalog, const QString &catalogFileName, const ExportOptions &options)
    : m_catalog(catalog)
    , m_catalogFileName(catalogFileName)
    , m_options(options)
    , m_messages(DefaultExportMessages())
    , m_pictureSize(MakePictureSizeAttributes(options.forcePicSizeW, options.forcePicSizeH))
{
}

void ExportJob::setMessages(const QStringList &messages)
{
    const QStringList defaults = DefaultExportMessages();
    m_messages = messages;
    // Keep the English text for anything a short (old) language file lacks.
    for (qsizetype i = m_messages.size(); i < defaults.size(); ++i)
        m_messages << defaults[i];
}

QString ExportJob::message(int index) const
{
    return index >= 0 && index < m_messages.size() ? m_messages[index] : QString();
}

void ExportJob::progress(const QString &text, int position)
{
    // A null text keeps the previous text, so position-only updates still show the last message.
    if (!text.isNull())
        m_progressText = text;
    if (m_progress)
        m_progress(m_progressText, position, m_progressMax);
    // Every progress update is also a cancel point.
    checkCancel();
}

void ExportJob::checkCancel()
{
    // m_cancelled makes a cancel throw only once; after that, later checks in the same Run return
    // quietly.
    if (m_cancelCheck && !m_cancelled && m_cancelCheck()) {
        m_cancelled = true;
        throw Failure{QString()};
    }
}

void ExportJob::fail(const QString &fileName, const QString &cause) const
{
    throw Failure{FormatMessage(message(0), {QDir::toNativeSeparators(fileName), cause})};
}

void ExportJob::writePage(const QString &fileName, const QByteArray &bytes)
{
    checkCancel();
    QString cause;
    if (!WritePageFile(fileName, bytes, &cause))
        fail(fileName, cause);
}

void ExportJob::openOutput(TextFileWriter &writer) const
{
    if (!writer.open())
        fail(m_exportFileName, writer.errorString());
}

void ExportJob::flushOutput(TextFileWriter &writer, bool all)
{
    // The final commit skips the cancel check, so a cancel request cannot stop a file from being
    // committed at the end.
    if (!all)
        checkCancel();
    if (!(all ? writer.commit() : writer.flushIfFull()))
        fail(m_exportFileName, writer.errorString());
}

std::vector<Game *> ExportJob::includedGames() const
{
    return m_catalog.CollectInState(m_options.gameState);
}

QString ExportJob::catalogFolder() const
{
    return m_catalogFileName.isEmpty() ? QString() : QFileInfo(m_catalogFileName).absolutePath();
}

QString ExportJob::exportFolder() const
{
    return QFileInfo(m_exportFileName).absolutePath();
}

void ExportJob::sortCatalog()
{
    SortGames(m_catalog, m_options.sortOrder, m_options.sortFields);
}

void ExportJob::Prepare(const QString &exportFileName)
{
    m_numberDigits = 0;
    if (m_options.addZeroes) {
        // Width of the highest number: if it is 120, that is 3 digits, so IndividualFileName pads
        // 7 to "007".
        const qint64 highest = m_catalog.MaxNumber(false);
        m_numberDigits = int(QString::number(qAbs(highest)).size());
    }
    // Made absolute here, so the folders derived from it later do not depend on the working
    // directory.
    m_exportFileName = QFileInfo(exportFileName).absoluteFilePath();
    m_nameOwner.clear();
    m_gameName.clear();

    const QFileInfo exportInfo(m_exportFileName);
    // An explicit extension overrides the export file's, with a dot added when missing: "htm"
    // becomes ".htm".
    m_individualExtension = m_options.expFileExt;
    if (m_individualExtension.isEmpty())
        m_individualExtension = FileExtension(exportInfo.fileName());
    else if (!m_individualExtension.startsWith(u'.'))
        m_individualExtension.prepend(u'.');

    // Unknown styles behave as style 0 rather than giving names without folder.
    m_nameStyle = m_options.expFileStyle >= 0 && m_options.expFileStyle <= 2 ? m_options.expFileStyle : 0;
    m_nameFolder = exportInfo.absolutePath();
    if (!m_nameFolder.endsWith(u'/'))
        m_nameFolder += u'/';
    // Style 0 takes its stem from the export file and style 1 from the catalog file. Style 2 has
    // no stem, because its names come from titles.
    if (m_nameStyle == 0)
        m_nameStem = StripExtension(exportInfo.fileName());
    else if (m_nameStyle == 1)
        m_nameStem = StripExtension(QFileInfo(m_catalogFileName).fileName());
    else
        m_nameStem.clear();
}

QString ExportJob::IndividualFileName(const Game &game)
{
    // A game keeps its first name; this also holds for names taken from the clock (empty titles).
    const auto own = m_gameName.constFind(&game);
    // A repeated call for the same game returns the name already given, so its page and picture
    // stay paired.
    if (own != m_gameName.cend())
        return *own;
    QString file;
    if (m_nameStyle == 2) {
        file = ValidFileName(game.GetFieldValue(OriginalTitle, false));
    } else {
        const qint32 n = game.number();
        // Widened to qint64 before qAbs, so the most negative qint32 still has a magnitude. The
        // sign goes back after padding: -5 with 3 digits and stem "list" gives "list_-005.html".
        QString digits = QString::number(qAbs(qint64(n)));
        if (digits.size() < m_numberDigits)
            digits = QString(m_numberDigits - digits.size(), u'0') + digits;
        if (n < 0)
            digits.prepend(u'-');
        file = m_nameStem + u'_' + digits;
    }
    file += m_individualExtension;
    // Only the file part is lower-cased: the folder must stay as it is on a case-sensitive system.
    QString name = m_nameFolder + file.toLower();
    // A taken name gets " (2)", " (3)" and so on before the extension, so a second "list_007.html"
    // becomes "list_007 (2).html".
    if (m_nameOwner.contains(name)) {
        const QString ext = FileExtension(name);
        const QString stem = name.left(name.size() - ext.size());
        for (int i = 2;; ++i) {
            const QString candidate = stem + QStringLiteral(" (%1)").arg(i) + ext;
            if (!m_nameOwner.contains(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    // Recorded both ways: by name, to find clashes, and by game, to repeat a name already given.
    m_nameOwner.insert(name, &game);
    m_gameName.insert(&game, name);
    return name;
}

QString ExportJob::CopyGamePicture(const Game &game, bool copy, bool onlyNew, bool *writeFailed)
{
    if (writeFailed)
        *writeFailed = false;
    const QString &picture = game.pictureName();
    if (picture.isEmpty())
        return QString();
    if (game.hasPictureData()) {
        // For stored data, the picture name is the extension itself.
        QString ext = picture;
        if (!ext.startsWith(u'.'))
            ext.prepend(u'.');
        // The picture shares the game's page name with its own extension, so it sits beside that
        // page.
        const QString target = ReplaceExtension(IndividualFileName(game), ext);
        if (copy && !(onlyNew && QFileInfo::exists(target))) {
            // Only writes of stored data report failure through writeFailed; a failed copy of a
            // linked file is not reported.
            if (!WritePageFile(target, game.pictureData()) && writeFailed)
                *writeFailed = true;
        }
        return QFileInfo(target).fileName();
    }
    const QString target = ReplaceExtension(IndividualFileName(game), FileExtension(picture));
    if (copy && !(onlyNew && QFileInfo::exists(target)))
        CopyFileOver(ResolvePath(picture, catalogFolder()), target);
    return QFileInfo(target).fileName();
}

bool ExportJob::Run(ExportFormat format, const QString &exportFileName)
{
    m_error.clear();
    m_cancelled = false;
    m_progressMax = 2;
    try {
        // Pictures name a folder and a stem, never one file.
        if (format != ExportFormat::Pictures)
            if (const QString conflict = CatalogOutputConflict(exportFileName, m_catalogFileName); !conflict.isEmpty())
                fail(exportFileName, conflict);
        // Position 0 shows message 2 first. m_progressMax starts at 2, and exporters add their own
        // steps to it.
        progress(message(2), 0);
        Prepare(exportFileName);
        // SortGames receives the catalog itself, so the exporters then go through the games in
        // that order.
        if (format != ExportFormat::Pictures)
            sortCatalog();
        progress(QString(), 1);
        switch (format) {
        case ExportFormat::Html:
            ExportHtml();
            break;
        case ExportFormat::Csv:
            ExportDelimited();
            break;
        case ExportFormat::Sql:
            ExportSql();
            break;
        case ExportFormat::Pictures:
            ExportPictures();
            break;
        case ExportFormat::Xml:
            ExportXml();
            break;
        case ExportFormat::Qvr:
            ExportBinary();
            break;
        }
    } catch (const Failure &f) {
        // After a cancel, m_error is empty.
        m_error = f.message;
        return false;
    }
    return true;
}

} // namespace vgc
