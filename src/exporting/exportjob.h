#pragma once

#include "exporting/exportoptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vgc {

class Game;
class GameList;
class TextFileWriter;

// The English texts of the export window's message list, by index; the window passes its
// translated list to ExportJob::setMessages.
QStringList DefaultExportMessages();

// The name the save dialog proposes: the remembered last file (when remembered) or the catalog's
// name, without folder, its extension replaced by "." and the format's extension ("games." for
// Pictures, which has none).
QString ProposedExportFileName(ExportFormat format, const QString &catalogFileName, bool rememberLastFile,
                               const QString &lastFile);

// ' width="W"' and/or ' height="H"' for generated img tags; negative sizes give nothing.
QString MakePictureSizeAttributes(int width, int height);

// The SQL table name as the export writes it: empty gives "Games", a leading digit gets "_".
// Anything but ASCII letters, digits and "_" goes into statements unquoted, so it is refused:
// the result is empty and `error` says why.
QString SqlTableName(const QString &text, QString *error);

// One export of one catalog: the state the writers share (picture size attributes, the
// per-game file names of one run) and the six writers.
//
// The job works on the catalog itself: the chosen sort stays on it afterwards, as the window
// expects. Run it on a copy to keep the catalog's order.
class ExportJob
{
public:
    // text, position, maximum. Called when the progress window would change.
    using Progress = std::function<void(const QString &text, int position, int maximum)>;

    ExportJob(GameList &catalog, const QString &catalogFileName, const ExportOptions &options);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setMessages(const QStringList &messages); // the window's (translated) message list
    // Asked between games; when it answers true the run stops as a failure with cancelled() set.
    // Targets written through QSaveFile are then left as they were.
    void setCancelCheck(std::function<bool()> check) { m_cancelCheck = std::move(check); }
    bool cancelled() const { return m_cancelled; }

    // Sorts, prepares the file names and runs the format's writer. False on failure, with
    // errorString() set; files written before the failure stay.
    bool Run(ExportFormat format, const QString &exportFileName);
    QString errorString() const { return m_error; }

    // Options as the run left them: in SQL update mode "Number" is taken out of sqlFields.
    const ExportOptions &options() const { return m_options; }
    const QString &pictureSizeAttributes() const { return m_pictureSize; }

    // Rules shared by the writers; valid after Run prepared the export, or after Prepare.
    void Prepare(const QString &exportFileName);
    // The per-game file name for individual pages and pictures; the same game keeps its name
    // for the whole run and two games never share one. File part in lower case.
    QString IndividualFileName(const Game &game);
    // Puts the game's picture beside the export under IndividualFileName with the picture's
    // extension; returns that name without folder, empty without picture. `writeFailed` tells
    // whether writing a stored picture failed (copy failures of linked pictures are silent).
    QString CopyGamePicture(const Game &game, bool copy, bool onlyNew, bool *writeFailed = nullptr);

private:
    struct Failure
    {
        QString message;
    };

    QString message(int index) const;
    void progress(const QString &text, int position);
    void checkCancel();
    [[noreturn]] void fail(const QString &fileName, const QString &cause) const;
    void writePage(const QString &fileName, const QByteArray &bytes);
    void openOutput(TextFileWriter &writer) const;
    void flushOutput(TextFileWriter &writer, bool all);
    std::vector<Game *> includedGames() const;
    QString catalogFolder() const;
    QString exportFolder() const;
    void sortCatalog();

    void ExportHtml();
    void ExportDelimited();
    void ExportSql();
    void ExportPictures();
    void ExportXml();
    void ExportBinary();
    QString xmlPictureName(const Game &game);
    void saveCatalogCopy(GameList &copy, ExportFormat format);

    GameList &m_catalog;
    QString m_catalogFileName;
    ExportOptions m_options;
    QStringList m_messages;
    Progress m_progress;
    std::function<bool()> m_cancelCheck;
    bool m_cancelled = false;
    QString m_progressText;
    int m_progressMax = 2;
    QString m_error;

    QString m_exportFileName;
    QString m_pictureSize;
    int m_numberDigits = 0;   // zero padding of numbers in file names, 0 = none
    QString m_individualExtension;
    int m_nameStyle = 0;      // ExpFileStyle, limited to 0..2
    QString m_nameFolder;     // folder of individual names, with a trailing "/"
    QString m_nameStem;       // file name part before the number (styles 0 and 1)
    QHash<QString, const Game *> m_nameOwner; // IndividualNames
    QHash<const Game *, QString> m_gameName;  // first name each game got
};

} // namespace vgc
