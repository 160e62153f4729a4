/*
 * Builds the Steam import. Installed games come from the client's libraryfolders.vdf, which lists
 * every library's steamapps folder, and from each library's appmanifest_*.acf, which gives an app
 * id and a name. The client's tools and any duplicates are skipped. Owned games come from a
 * blocking GetOwnedGames request to the Steam Web API, whose JSON is parsed into the same
 * SteamGame records. LoadRows merges both lists by app id, sorts them by title and adds one
 * preview row per game. Unreadable libraries and manifests become a warning rather than a failure,
 * and everything read from disk or network is capped by the constants below.
 */
#include "importing/steamengine.h"

#include "catalog/fields.h"
#include "catalog/logging.h"
#include "importing/keyvalues.h"
#include "importing/previewtable.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

namespace vgc {

namespace {

// Caps on one manifest's bytes (1 MiB), the API answer (64 MiB), the number of libraries, the
// manifests read across all libraries, and the problem lines shown in the warning.
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
constexpr int kMaxLibraries = 256;
constexpr int kMaxManifests = 200000;
constexpr int kMaxProblemsShown = 5;

// The client installs its compatibility tools and runtimes as apps of their own.
bool isTool(qint64 appId, const QString &name)
{
    // Matches the one fixed app id or the tool names and prefixes listed here; these are skipped
    // silently rather than reported as problems.
    return appId == 228980 || name.startsWith(QLatin1String("Proton ")) || name == QLatin1String("Proton Experimental")
           || name.startsWith(QLatin1String("Steam Linux Runtime")) || name == QLatin1String("Steamworks Common Redistributables");
}

// Accepts either a client folder holding "steamapps" or a steamapps folder itself, whose name is
// compared case-insensitively. For example "~/.steam/steam" gives "~/.steam/steam/steamapps".
// Empty means no Steam folder.
QString steamappsOf(const QString &folder)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(QStringLiteral("steamapps"))).isDir())
        return dir.filePath(QStringLiteral("steamapps"));
    if (dir.dirName().compare(QLatin1String("steamapps"), Qt::CaseInsensitive) == 0 && QFileInfo(folder).isDir())
        return dir.absolutePath();
    return QString();
}

// The steamapps folders of every library the client knows, the main one first.
QStringList libraryFolders(const QString &steamapps, QStringList &problems)
{
    // Paths are canonical, so a library entry naming the main folder or another library through a
    // different spelling or a link is caught by the contains check below.
    QStringList folders{QDir(steamapps).canonicalPath()};
    const QString vdf = QDir(steamapps).filePath(QStringLiteral("libraryfolders.vdf"));
    if (!QFileInfo::exists(vdf))
        return folders;
    KeyValue root;
    // An unreadable vdf becomes a problem line, but the main library is still read.
    try {
        root = ReadKeyValueFile(vdf);
    } catch (const ImportError &e) {
        problems << e.message();
        return folders;
    }
    const KeyValue *list = root.child(u"libraryfolders");
    if (!list || !list->block)
        return folders;
    // Library entries are keyed by number. A block entry carries "path", and a plain value is the
    // path itself.
    for (const KeyValue &entry : list->children) {
        bool numbered = false;
        entry.key.toInt(&numbered);
        if (!numbered) // older files mix settings such as "TimeNextStatsReport" into the list
            continue;
        const QString path = entry.block ? entry.text(u"path") : entry.value;
        if (path.isEmpty())
            continue;
        const QString apps = QDir(path).filePath(QStringLiteral("steamapps"));
        // A library whose steamapps folder is gone is reported and skipped; the others are still
        // read.
        if (!QFileInfo(apps).isDir()) {
            problems << QStringLiteral("library folder \"%1\" not found").arg(path);
            continue;
        }
        const QString canonical = QDir(apps).canonicalPath();
        if (!folders.contains(canonical))
            folders << canonical;
        // The main library counts toward the cap.
        if (folders.size() >= kMaxLibraries)
            break;
    }
    return folders;
}

// Only a positive integer counts; "0", negative or non-numeric text gives 0, which callers treat
// as no app id.
qint64 appIdOf(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

QString problemsText(const QStringList &problems)
{
    // With 8 problems this shows the first five, then "3 more".
    QStringList shown = problems.mid(0, kMaxProblemsShown);
    if (problems.size() > kMaxProblemsShown)
        shown << QStringLiteral("%1 more").arg(problems.size() - kMaxProblemsShown);
    return QStringLiteral("left out of the Steam library: ") + shown.join(QLatin1String("; "));
}

} // namespace

QString SteamStoreAddress(qint64 appId)
{
    return QStringLiteral("https://store.steampowered.com/app/%1/").arg(appId);
}

qint64 SteamAppIdOfAddress(const QString &address)
{
    // A cheap host test before running the regular expression.
    if (!address.contains(QLatin1String("steampowered.com"), Qt::CaseInsensitive) && !address.contains(QLatin1String("steamcommunity.com"), Qt::CaseInsensitive))
        return 0;
    // Takes 1 to 10 digits after /app/. The lookahead stops an 11-digit run from matching as a
    // shorter prefix, so too long a number gives no id instead of a wrong one. ".../app/620/"
    // gives 620.
    static const QRegularExpression re(QStringLiteral("(?:store\\.steampowered\\.com|steamcommunity\\.com)/app/(\\d{1,10})(?!\\d)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(address);
    return m.hasMatch() ? appIdOf(m.captured(1)) : 0;
}

QStringList SteamFolderCandidates(const QString &home)
{
    const QDir dir(home);
    return {dir.filePath(QStringLiteral(".steam/steam")), dir.filePath(QStringLiteral(".local/share/Steam")),
            dir.filePath(QStringLiteral(".var/app/com.valvesoftware.Steam/.local/share/Steam"))};
}

QString FindSteamFolder(const QString &home)
{
    for (const QString &candidate : SteamFolderCandidates(home))
        if (!steamappsOf(candidate).isEmpty())
            return candidate;
    return QString();
}

std::vector<SteamGame> ReadInstalledSteamGames(const QString &folder, QStringList &problems)
{
    const QString steamapps = steamappsOf(folder);
    // Only a missing top folder throws; every later failure becomes a problem line.
    if (steamapps.isEmpty())
        throw ImportError(QStringLiteral("\"%1\" is no Steam folder: it holds no \"steamapps\" folder").arg(folder));
    std::vector<SteamGame> games;
    QSet<qint64> seen;
    int manifests = 0;
    // Libraries are read main first and manifests by name, so when an app appears in two libraries
    // the first one found is kept through seen.
    for (const QString &library : libraryFolders(steamapps, problems)) {
        const QDir dir(library);
        const QStringList files = dir.entryList({QStringLiteral("appmanifest_*.acf")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &file : files) {
            // Counted across all libraries. Past the cap, the games found so far are returned
            // along with a problem line.
            if (++manifests > kMaxManifests) {
                problems << QStringLiteral("more than %1 manifests").arg(kMaxManifests);
                return games;
            }
            try {
                // Each manifest is read under the size cap; a file that fails to read or parse
                // becomes a problem line and the loop goes on.
                const KeyValue root = ReadKeyValueFile(dir.filePath(file), kMaxManifestBytes);
                const KeyValue *state = root.child(u"AppState");
                const qint64 appId = state ? appIdOf(state->text(u"appid")) : 0;
                const QString name = state ? state->text(u"name").trimmed() : QString();
                if (appId == 0 || name.isEmpty()) {
                    problems << QStringLiteral("%1: no app id or name").arg(file);
                    continue;
                }
                // Tools and repeated app ids are skipped without a problem line.
                if (isTool(appId, name) || seen.contains(appId))
                    continue;
                seen.insert(appId);
                SteamGame g;
                g.appId = appId;
                g.name = name;
                g.installed = true;
                games.push_back(std::move(g));
            } catch (const ImportError &e) {
                problems << e.message();
            }
        }
    }
    return games;
}

std::vector<SteamGame> ParseOwnedSteamGames(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The message gives Qt's parse error and its byte offset.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ImportError(QStringLiteral("the Steam Web API's answer is not the expected JSON (%1 at byte %2)")
                              .arg(error.errorString())
                              .arg(error.offset));
    const QJsonObject response = doc.object().value(QLatin1String("response")).toObject();
    const QJsonValue list = response.value(QLatin1String("games"));
    // Without a games array, a game_count of exactly 0 means an account with no games, so the
    // result is empty. A missing count reads as -1 and leads to the privacy error: {"response":{}}
    // throws, while {"response":{"game_count":0}} returns nothing.
    if (!list.isArray()) {
        if (response.value(QLatin1String("game_count")).toInt(-1) == 0)
            return {};
        throw ImportError(QStringLiteral("Steam gave no list of games for this SteamID; the profile's game details may be "
                                         "private (Steam privacy settings: \"Game details\" public)"));
    }
    std::vector<SteamGame> games;
    for (const QJsonValue &v : list.toArray()) {
        const QJsonObject o = v.toObject();
        // JSON numbers arrive as doubles; a missing or non-numeric appid gives 0 and the entry is
        // skipped.
        const qint64 appId = qint64(o.value(QLatin1String("appid")).toDouble(0));
        if (appId <= 0)
            continue;
        SteamGame g;
        g.appId = appId;
        g.name = o.value(QLatin1String("name")).toString().trimmed();
        if (g.name.isEmpty())
            g.name = QStringLiteral("Steam app %1").arg(appId);
        const double minutes = o.value(QLatin1String("playtime_forever")).toDouble(-1);
        // A missing play time gives -1, meaning not known; values of 1e9 or more also give -1,
        // which keeps the int conversion in range.
        g.playMinutes = minutes >= 0 && minutes < 1e9 ? int(minutes) : -1;
        g.owned = true;
        games.push_back(std::move(g));
    }
    return games;
}

std::vector<SteamGame> FetchOwnedSteamGames(const SteamOwnedRequest &request)
{
    // Both checks run before any network use. The key may hold only letters and digits, so it
    // appears unencoded in the address, and the replace below can find it in Qt's error text.
    static const QRegularExpression steamId64(QStringLiteral("^\\d{17}$"));
    if (!steamId64.match(request.steamId.trimmed()).hasMatch())
        throw ImportError(QStringLiteral("the SteamID must be the account's 17-digit number (SteamID64), not \"%1\"").arg(request.steamId));
    static const QRegularExpression keyText(QStringLiteral("^[A-Za-z0-9]{8,128}$"));
    if (!keyText.match(request.key.trimmed()).hasMatch())
        throw ImportError(QStringLiteral("the Steam Web API key is missing or not a key (letters and digits only)"));
    const QString key = request.key.trimmed();

    QUrl url(request.baseUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw ImportError(QStringLiteral("\"%1\" is not a web address").arg(request.baseUrl));
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QLatin1String("IPlayerService/GetOwnedGames/v1/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), key);
    query.addQueryItem(QStringLiteral("steamid"), request.steamId.trimmed());
    query.addQueryItem(QStringLiteral("include_appinfo"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("include_played_free_games"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);

    // The manager and event loop are local, so this call blocks in a nested event loop until the
    // reply finishes.
    QNetworkAccessManager manager;
    QNetworkRequest req(url);
    req.setTransferTimeout(request.timeoutMs);
    // This policy refuses redirects from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("velmaris"));
    std::unique_ptr<QNetworkReply> reply(manager.get(req));
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborts once more than the cap has arrived. The flag separates this abort from a timeout,
    // since both end as a cancelled reply, and it is checked before the error branch.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The reply may already have finished; its finished signal would then never reach the loop,
    // and exec would not return.
    if (!reply->isFinished())
        loop.exec();
    // Logs only the SteamID and the status, never the address that holds the key.
    qCInfo(lcImport).noquote() << QStringLiteral("GetOwnedGames for %1: HTTP %2").arg(request.steamId, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString());
    if (tooLarge)
        throw ImportError(QStringLiteral("the Steam Web API's answer is larger than %1 MB").arg(kMaxAnswerBytes >> 20));
    // The status is checked before the network error, so 401, 403 and 429 get their own messages.
    // Status 0 means no HTTP answer, which falls through to the network error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 403)
        throw ImportError(QStringLiteral("Steam refused the Web API key (HTTP %1); check the key and the SteamID").arg(status));
    if (status == 429)
        throw ImportError(QStringLiteral("Steam asks to wait before the next request (HTTP 429); try again later"));
    if (status != 0 && status != 200)
        throw ImportError(QStringLiteral("the Steam Web API answered HTTP %1").arg(status));
    if (reply->error() != QNetworkReply::NoError) {
        // Whole seconds: 30000 ms gives "30 seconds".
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw ImportError(QStringLiteral("no answer from the Steam Web API within %1 seconds").arg(request.timeoutMs / 1000));
        // Qt's own text names the address, which holds the key.
        QString reason = reply->errorString();
        reason.replace(key, QLatin1String("..."));
        throw ImportError(QStringLiteral("could not reach the Steam Web API: %1").arg(reason));
    }
    return ParseOwnedSteamGames(reply->readAll());
}

QString SteamPlayTimeText(int minutes)
{
    if (minutes < 0)
        return QString();
    // 61 minutes gives "Steam play time: 1 h 01 min"; the minutes are padded to two digits.
    return QStringLiteral("Steam play time: %1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void ImportEngineSteam::LoadRows(const QString &folder, PreviewTable &table)
{
    const ImportOptions &o = options();
    QString source = folder;
    // An empty source means searching the usual places under the home folder.
    if (source.isEmpty())
        source = FindSteamFolder(homeFolder());
    // Fails only when no folder is found and no owned import was asked for; with one, the API list
    // alone is used.
    if (source.isEmpty() && !o.steamOwned)
        throw ImportError(QStringLiteral("no Steam folder found (looked in %1); name the folder, or import the owned games "
                                         "with a Web API key and SteamID")
                              .arg(SteamFolderCandidates(QStringLiteral("~")).join(QLatin1String(", "))));
    QStringList problems;
    std::vector<SteamGame> games;
    if (!source.isEmpty())
        games = ReadInstalledSteamGames(source, problems);
    if (o.steamOwned) {
        SteamOwnedRequest request;
        if (!o.steamApiBase.isEmpty())
            request.baseUrl = o.steamApiBase;
        request.key = o.steamApiKey;
        request.steamId = o.steamId;
        // Maps each app id to its position, so an owned game that is already installed gets its
        // owned flag and play time set instead of a second row, and a new owned game is appended
        // and indexed.
        QHash<qint64, size_t> index;
        for (size_t i = 0; i < games.size(); ++i)
            index.insert(games[i].appId, i);
        for (SteamGame &g : FetchOwnedSteamGames(request)) {
            if (const auto it = index.constFind(g.appId); it != index.cend()) {
                games[*it].owned = true;
                games[*it].playMinutes = g.playMinutes;
            } else {
                index.insert(g.appId, games.size());
                games.push_back(std::move(g));
            }
        }
    }
    // Stable and case-insensitive, so equal names keep their merged order: installed games by
    // library and manifest name, then the API's order.
    std::stable_sort(games.begin(), games.end(), [](const SteamGame &a, const SteamGame &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    table.reserveRows(int(games.size()));
    const QString pc = QStringLiteral("PC"), download = QStringLiteral("Digital download");
    for (const SteamGame &g : games) {
        PreviewRow &row = table.AddRow(g.name);
        // Only manifests set installed and only the API sets owned, so every game is at least one
        // of the two.
        const QString found = g.installed && g.owned ? QStringLiteral("installed, owned")
                              : g.installed          ? QStringLiteral("installed")
                                                     : QStringLiteral("owned");
        // Cells follow the column names given in AssignColumns: name, platform, media type, store
        // address, play time, app id, found.
        row.cells << pc << download << SteamStoreAddress(g.appId) << SteamPlayTimeText(g.playMinutes) << QString::number(g.appId) << found;
    }
    if (!problems.isEmpty())
        m_warning = problemsText(problems);
}

void ImportEngineSteam::AssignColumns(PreviewTable &table)
{
    // Play time feeds Comments only when the playTime option is on; otherwise that column gets
    // NoTag.
    assignColumns(table, {"name", "platform", "media type", "store address", "play time", "app id", "found"},
                  {OriginalTitle, Platform, MediaType, URL, options().playTime ? Comments : NoTag});
}

QString ImportEngineSteam::WebAddress() const
{
    return QStringLiteral("https://store.steampowered.com/");
}

QString ImportEngineSteam::FileFilter() const
{
    return QStringLiteral("Steam library manifests (*.acf, *.vdf)|*.acf;*.vdf");
}

} // namespace vgc
