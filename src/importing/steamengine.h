#pragma once

#include "importing/importengine.h"

#include <QStringList>

#include <vector>

namespace vgc {

// One game of a Steam library.
struct SteamGame
{
    qint64 appId = 0;
    QString name;
    int playMinutes = -1; // -1: not known (the client's own files do not hold it)
    bool installed = false;
    bool owned = false; // listed by the Web API
};

// "https://store.steampowered.com/app/<appId>/".
QString SteamStoreAddress(qint64 appId);
// The app id of a Steam store address (any of its forms); 0 when the text holds none.
qint64 SteamAppIdOfAddress(const QString &address);

// Where the Steam client keeps its files under `home`, in the order they are looked at: the
// native client's two places, then the Flatpak one.
QStringList SteamFolderCandidates(const QString &home);
// The first of those that holds a "steamapps" folder; empty when none.
QString FindSteamFolder(const QString &home);

// The installed games of the client whose folder (or "steamapps" folder) is `folder`: every
// library of libraryfolders.vdf, each library's appmanifest_*.acf. Manifests and libraries
// that cannot be read are left out, with a line each in `problems`; the client's own tools
// (Proton, runtimes, redistributables) are no games and are left out too.
// Throws ImportError when `folder` holds no "steamapps" folder.
std::vector<SteamGame> ReadInstalledSteamGames(const QString &folder, QStringList &problems);

// Every game the account owns, from IPlayerService/GetOwnedGames with app info. The key never
// appears in a message. Throws ImportError.
struct SteamOwnedRequest
{
    QString baseUrl = QStringLiteral("https://api.steampowered.com");
    QString key;
    QString steamId;
    int timeoutMs = 30000;
};
std::vector<SteamGame> FetchOwnedSteamGames(const SteamOwnedRequest &request);
// The games of an answer of GetOwnedGames; throws ImportError for anything else.
std::vector<SteamGame> ParseOwnedSteamGames(const QByteArray &json);

// "Steam play time: 12 h 05 min"; empty when not known.
QString SteamPlayTimeText(int minutes);

// The Steam library: the installed games of a client folder (the source; empty looks in the
// usual places) and, with the options' Web API key and SteamID, the owned ones, one row each
// (title, platform "PC", media type "Digital download", store address, play time, app id, where
// it was found), ordered by title.
class ImportEngineSteam : public ImportEngineLibrary
{
public:
    using ImportEngineLibrary::ImportEngineLibrary;

    void LoadRows(const QString &folder, PreviewTable &table) override;
    void AssignColumns(PreviewTable &table) override;
    QString WebAddress() const override;
    QString FileFilter() const override;
};

} // namespace vgc
