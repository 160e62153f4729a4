/*
 * Writes the HTML export: a full page whose part between $$ITEM_BEGIN and $$ITEM_END repeats for
 * every included game, and one page per game, named by ExportJob::IndividualFileName. Catalog-wide
 * tags are replaced once per template. Each game's item tags then go through ItemBlock, which cuts
 * a block into text and tag slots once and falls back to replacing one tag after the other
 * whenever the cut could change the result. ItemContext gives a game's values and copies its
 * picture at most once per render. Rating images are copied beside the export before either page
 * is written.
 */
#include "exporting/exportjob.h"
#include "exporting/exportutil.h"
#include "exporting/htmltemplate.h"

#include "catalog/appinfo.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace vgc {

namespace {

// How an item tag gets its value: Field and LongField read the field named in ItemTag::field, the
// other kinds work their value out.
enum class Kind { RecNr, Field, LongField, Checked, Title2, Title3, Appreciation, PictureFile, Picture, FileIndiv };

struct ItemTag
{
    const char *text;
    Kind kind;
    int field;
};

// Replacement order matters: longer tags come before the shorter ones they begin with.
constexpr ItemTag kItemTags[] = {
    {"$$ITEM_RECNR", Kind::RecNr, -1},
    {"$$ITEM_NUMBER", Kind::Field, Number},
    {"$$ITEM_CHECKED", Kind::Checked, Checked},
    {"$$ITEM_MEDIA", Kind::Field, MediaLabel},
    {"$$ITEM_ORIGINALTITLE", Kind::Field, OriginalTitle},
    {"$$ITEM_TRANSLATEDTITLE", Kind::Field, TranslatedTitle},
    {"$$ITEM_FORMATTEDTITLE1", Kind::Title2, FormattedTitle},
    {"$$ITEM_FORMATTEDTITLE2", Kind::Title3, FormattedTitle},
    {"$$ITEM_FORMATTEDTITLE", Kind::Field, FormattedTitle},
    {"$$ITEM_PLATFORM", Kind::Field, Platform},
    {"$$ITEM_TYPE", Kind::Field, MediaType},
    {"$$ITEM_DATEADD", Kind::Field, Date},
    {"$$ITEM_DESCRIPTION", Kind::LongField, Description},
    {"$$ITEM_URL", Kind::Field, URL},
    {"$$ITEM_GAMESERIES", Kind::Field, Series},
    {"$$ITEM_CATEGORY", Kind::Field, Category},
    {"$$ITEM_CLASSIFICATION", Kind::Field, Classification},
    {"$$ITEM_LANGUAGES", Kind::Field, Languages},
    {"$$ITEM_DEVELOPER", Kind::Field, Developer},
    {"$$ITEM_PUBLISHER", Kind::Field, Publisher},
    {"$$ITEM_YEAR", Kind::Field, Year},
    {"$$ITEM_DISKS", Kind::Field, Disks},
    {"$$ITEM_LOCALPLAYERS", Kind::Field, LocalPlayers},
    {"$$ITEM_NETWORKPLAYERS", Kind::Field, NetworkPlayers},
    {"$$ITEM_COMMENTS", Kind::LongField, Comments},
    {"$$ITEM_AWARDS", Kind::LongField, Awards},
    {"$$ITEM_REVIEWS", Kind::LongField, Reviews},
    {"$$ITEM_HINTS", Kind::LongField, Hints},
    {"$$ITEM_CHEATS", Kind::LongField, Cheats},
    {"$$ITEM_BORROWER", Kind::Field, Borrower},
    {"$$ITEM_CUSTOMFIELD1", Kind::Field, CustomField1},
    {"$$ITEM_CUSTOMFIELD2", Kind::Field, CustomField2},
    {"$$ITEM_CUSTOMFIELD3", Kind::LongField, CustomField3},
    {"$$ITEM_APPRECIATION", Kind::Appreciation, Rating},
    {"$$ITEM_RATING", Kind::Field, Rating},
    {"$$ITEM_PICTUREFILENAME", Kind::PictureFile, -1},
    {"$$ITEM_PICTURE", Kind::Picture, -1},
    {"$$ITEM_FILEINDIV", Kind::FileIndiv, -1},
};
// Tags are identified everywhere by their index in kItemTags, so the array order is both the
// replacement order and the index of ItemBlock's values.
constexpr int kItemTagCount = int(std::size(kItemTags));

// Markers of the repeated part of the full template; they are found only there.
const QLatin1String kBegin("$$ITEM_BEGIN");
const QLatin1String kEnd("$$ITEM_END");

QString tagText(int i)
{
    return QString::fromLatin1(kItemTags[i].text);
}

// The characters item tags are made of, "$" included.
bool isTagChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$';
}

// The values of one game in one block; pictures and page names are looked up once.
struct ItemContext
{
    // The context only refers to the job, the game and the line break; it lives for a single
    // render call.
    ExportJob &job;
    const Game &game;
    int record;
    const QString &lineBreak;
    bool copyPictures;
    bool copyOnlyNew;
    // Empty until the first picture tag asks for it. It then holds the name, empty for a game
    // without a picture, so CopyGamePicture is called at most once per context.
    std::optional<QString> picture;

    const QString &pictureName()
    {
        if (!picture)
            picture = job.CopyGamePicture(game, copyPictures, copyOnlyNew);
        return *picture;
    }

    QString value(int tag)
    {
        const ItemTag &t = kItemTags[tag];
        switch (t.kind) {
        case Kind::RecNr:
            return QString::number(record);
        case Kind::Field:
            return game.GetFieldValue(t.field, false);
        case Kind::LongField: {
            const QString v = game.GetFieldValue(t.field, false);
            // With an empty line-break option, stored CR LF pairs stay as they are.
            return lineBreak.isEmpty() ? v : ReplaceLineBreaks(v, lineBreak);
        }
        case Kind::Checked:
            // Checked games show "x", others a single space, so the page layout keeps the same
            // width.
            return game.checked() ? QStringLiteral("x") : QStringLiteral(" ");
        case Kind::Title2:
            return game.FormattedTitle(2, false);
        case Kind::Title3:
            return game.FormattedTitle(3, false);
        case Kind::Appreciation:
            return AppreciationTag(game.GetFieldInt(Rating));
        case Kind::PictureFile:
            return pictureName();
        case Kind::Picture: {
            const QString &name = pictureName();
            if (name.isEmpty())
                return QString();
            // Example: `<img src="12.jpg" alt="poster" width="100" />` when only a width is
            // forced.
            return u"<img src=\"" + name + u"\" alt=\"poster\"" + job.pictureSizeAttributes() + u" />";
        }
        case Kind::FileIndiv:
            // The folder is dropped, so the link holds only the file name.
            return FileNamePart(job.IndividualFileName(game));
        }
        return QString();
    }
};

// The item tags of a block, replaced one tag after the other over the whole text, so that a
// value holding a later tag is replaced too. Doing that literally costs a scan of the block per
// tag and game; the block is therefore cut once into text and slots, which gives the same result
// whenever no value can join the text around it into a tag: no value holds "$" and no slot
// follows a character that can end a tag. Other cases take the literal path.
class ItemBlock
{
public:
    // Cuts the block tag by tag in replacement order, and each tag cuts only the pieces that are
    // still text. A longer tag such as $$ITEM_FORMATTEDTITLE1 is therefore taken before
    // $$ITEM_FORMATTEDTITLE can match its start. Example: "a$$ITEM_YEAR b" becomes the text "a", a
    // YEAR slot and the text " b".
    explicit ItemBlock(const QString &block)
        : m_source(block)
    {
        m_pieces.push_back({block, -1});
        for (int tag = 0; tag < kItemTagCount; ++tag) {
            const QString t = tagText(tag);
            std::vector<Piece> next;
            next.reserve(m_pieces.size());
            bool found = false;
            for (Piece &p : m_pieces) {
                if (p.tag >= 0 || !p.text.contains(t)) {
                    next.push_back(std::move(p));
                    continue;
                }
                found = true;
                qsizetype from = 0;
                // from moves past each match, so every occurrence of a tag gets its own slot and
                // the text between matches is kept.
                for (qsizetype at = p.text.indexOf(t); at >= 0; at = p.text.indexOf(t, from)) {
                    next.push_back({p.text.mid(from, at - from), -1});
                    next.push_back({QString(), tag});
                    from = at + t.size();
                }
                next.push_back({p.text.mid(from), -1});
            }
            m_pieces.swap(next);
            // Only the tags that occur are recorded, so render works out just their values.
            if (found)
                m_tags.push_back(tag);
        }
        // Empty text pieces, left where tags touch each other or the block's edges, go first. Two
        // slots with nothing between them then sit side by side and are caught by the check below.
        std::erase_if(m_pieces, [](const Piece &p) { return p.tag < 0 && p.text.isEmpty(); });
        // A slot right after another slot, or after text ending in a tag character such as "_",
        // turns the fast path off for every game.
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            if (m_pieces[i].tag < 0 || i == 0)
                continue;
            const Piece &before = m_pieces[i - 1];
            if (before.tag >= 0 || isTagChar(before.text.back()))
                m_exact = false;
        }
    }

    void render(QString &out, ItemContext &context) const
    {
        // Each tag present is worked out once. A value holding "$" could become part of a tag
        // under literal replacement, so such a value sends this game down the literal path.
        if (m_exact) {
            QString values[kItemTagCount];
            bool plain = true;
            for (int tag : m_tags) {
                values[tag] = context.value(tag);
                if (values[tag].contains(u'$'))
                    plain = false;
            }
            if (plain) {
                for (const Piece &p : m_pieces)
                    out += p.tag < 0 ? p.text : values[p.tag];
                return;
            }
        }
        // Literal path: every tag in kItemTags order over the whole text, so a value holding a
        // later tag is replaced too. Values are asked for again here, but the picture is not
        // copied twice because of ItemContext's cache.
        QString text = m_source;
        for (int tag = 0; tag < kItemTagCount; ++tag) {
            const QString t = tagText(tag);
            if (text.contains(t))
                text.replace(t, context.value(tag));
        }
        out += text;
    }

private:
    struct Piece
    {
        QString text;
        int tag; // -1 for text
    };
    QString m_source;
    std::vector<Piece> m_pieces;
    std::vector<int> m_tags; // tags present, in replacement order
    bool m_exact = true;
};

QString longTimeText(const QTime &time)
{
    // Example: a long format "HH:mm:ss t" becomes "HH:mm:ss".
    const QLocale &locale = userLocale().locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Qt's long format names the time zone; the page shows the clock time only.
    format.remove(QLatin1String(" t"));
    format.remove(u't');
    return locale.toString(time, format.trimmed());
}

} // namespace

// Maps a rating in tenths, 0..100, to one of five images: below 30 gives 0, 30-49 gives 1, 50-69
// gives 2, 70-89 gives 3, and 90-100 gives 4. Out of range gives nothing. Example: 65 gives
// appr2.gif with alt "2/4".
QString AppreciationTag(qint32 ratingTenths)
{
    if (ratingTenths < 0 || ratingTenths > 100)
        return QString();
    const int image = ratingTenths < 30 ? 0 : ratingTenths < 50 ? 1 : ratingTenths < 70 ? 2 : ratingTenths < 90 ? 3 : 4;
    return QStringLiteral("<img src=\"appr%1.gif\" alt=\"%1/4\" />").arg(image);
}

// The tag names in replacement order, as kItemTags lists them.
QStringList HtmlItemTags()
{
    QStringList tags;
    for (int i = 0; i < kItemTagCount; ++i)
        tags << tagText(i);
    return tags;
}

void ExportJob::ExportHtml()
{
    const ExportOptions &o = m_options;
    const std::vector<Game *> games = includedGames();

    // The rating images are copied only when one of the templates uses them, replacing any older
    // copies in the export folder. Copy failures are not reported.
    if (o.fullTemplate.contains(QLatin1String("$$ITEM_APPRECIATION"))
        || o.individualTemplate.contains(QLatin1String("$$ITEM_APPRECIATION"))) {
        const QDir templates(o.templatesFolder.isEmpty() ? ProgramFolder() + QStringLiteral("Templates") : o.templatesFolder);
        const QString target = exportFolder();
        for (const QString &name : templates.entryList({QStringLiteral("appr*.gif")}, QDir::Files))
            CopyFileOver(templates.filePath(name), QDir(target).filePath(name));
    }

    progress(FormatMessage(message(3), {QString::fromLatin1(FormatInfo(ExportFormat::Html).progressName)}), 1);

    const QDateTime now = o.now.isValid() ? o.now : QDateTime::currentDateTime();
    const QString catalogPath = m_catalogFileName.isEmpty() ? QString() : QFileInfo(m_catalogFileName).absoluteFilePath();
    const GameProperties &props = m_catalog.Properties();
    // Applied once to each whole template before its item blocks are cut, so these tags read the
    // same in every repeated block and on every page.
    auto catalogTags = [&](QString text) {
        text.replace(QLatin1String("$$FILENAME"), QFileInfo(catalogPath).fileName());
        text.replace(QLatin1String("$$FILEPATH"), catalogPath);
        // The real totals given for a preview win over the count of the exported games.
        text.replace(QLatin1String("$$TOTALGAMES"), QString::number(o.totalGames >= 0 ? o.totalGames : qint64(games.size())));
        if (text.contains(QLatin1String("$$TOTALDISKS"))) {
            qint64 disks = o.totalDisks >= 0 ? o.totalDisks : 0;
            // Games with a zero or negative disk count add nothing to the total.
            if (o.totalDisks < 0)
                for (const Game *g : games)
                    if (g->GetFieldInt(Disks) > 0)
                        disks += g->GetFieldInt(Disks);
            text.replace(QLatin1String("$$TOTALDISKS"), QString::number(disks));
        }
        text.replace(QLatin1String("$$DATE"), FormatUserDate(DaysFromDate(now.date())));
        text.replace(QLatin1String("$$TIME"), longTimeText(now.time()));
        text.replace(QLatin1String("$$OWNER_NAME"), props.Owner);
        text.replace(QLatin1String("$$OWNER_MAIL"), props.Mail);
        text.replace(QLatin1String("$$OWNER_SITE"), props.Site);
        text.replace(QLatin1String("$$DESCRIPTION"),
                     o.lineBreak.isEmpty() ? props.Description : ReplaceLineBreaks(props.Description, o.lineBreak));
        return text;
    };
    auto context = [&](const Game &game, int record) {
        return ItemContext{*this, game, record, o.lineBreak, o.copyPictures, o.copyPicturesNew, std::nullopt};
    };
    const QLatin1String crlf("\r\n");

    // With exportBoth on, both pages are written; otherwise only the page of the displayed
    // template is written.
    const bool useFull = o.exportBoth || o.displayed == HtmlTemplateKind::Full;
    if (useFull && !IsBlank(o.fullTemplate)) {
        const QString text = catalogTags(o.fullTemplate);
        TextFileWriter writer(m_exportFileName);
        openOutput(writer);
        QString &out = writer.text();
        qsizetype pos = 0;
        // Each $$ITEM_BEGIN starts a block that ends at the next $$ITEM_END, or at the end of the
        // text when there is none, and text outside the blocks is copied once. Several blocks each
        // repeat over all games, with records counted from 1 in each block.
        while (pos <= text.size()) {
            const qsizetype begin = text.indexOf(kBegin, pos);
            if (begin < 0) {
                out += QStringView(text).mid(pos);
                break;
            }
            out += QStringView(text).mid(pos, begin - pos);
            const qsizetype start = begin + kBegin.size();
            const qsizetype end = text.indexOf(kEnd, start);
            const ItemBlock block(end < 0 ? text.mid(start) : text.mid(start, end - start));
            int record = 0;
            for (const Game *g : games) {
                ItemContext c = context(*g, ++record);
                block.render(out, c);
                // Handing the text to the writer after each game keeps the full page from building
                // up in memory.
                flushOutput(writer, false);
            }
            if (end < 0)
                break;
            pos = end + kEnd.size();
        }
        out += crlf;
        flushOutput(writer, true);
    }
    // The second step is reported even when no full page was written.
    progress(QString(), 2);

    const bool useIndividual = o.exportBoth || o.displayed == HtmlTemplateKind::Individual;
    if (useIndividual && !IsBlank(o.individualTemplate)) {
        // The whole individual template is one block, so any $$ITEM_BEGIN or $$ITEM_END in it
        // stays in the page as text.
        const ItemBlock page(catalogTags(o.individualTemplate));
        int record = 0;
        QString out;
        for (const Game *g : games) {
            out.clear();
            ItemContext c = context(*g, ++record);
            page.render(out, c);
            out += crlf;
            // Each game's page is its own UTF-8 file, under the same name that $$ITEM_FILEINDIV
            // gives for that game in the full page.
            writePage(IndividualFileName(*g), out.toUtf8());
        }
    }
}

} // namespace vgc
