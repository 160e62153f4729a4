// Feeds arbitrary bytes to every catalog reader: the binary catalog (QVR and KFX), the single game
// record and the clipboard block, and the XML catalog (own and movie-catalog roots). Whatever a
// reader accepts must also survive a save and a second load with the same games.
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

#include <QBuffer>

#include <cstdlib>

using namespace vgc;

namespace {

bool sameGames(const GameList &a, const GameList &b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        for (int f = 0; f < FieldCount; ++f)
            if (a.GameAt(i).GetFieldValue(f, false) != b.GameAt(i).GetFieldValue(f, false))
                return false;
    return true;
}

void binaryRoundTrip(const GameList &list)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaveBinaryCatalog(list, out);
    out.close();
    out.open(QIODevice::ReadOnly);
    GameList again;
    const LoadResult r = LoadBinaryCatalog(again, out, QStringLiteral("again.qvr"));
    if (!r.warning.isEmpty() || !sameGames(list, again))
        std::abort();
}

void xmlRoundTrip(GameList &list)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaveXmlCatalog(list, out, QStringLiteral("/nonexistent/again.xml")); // stored pictures dropped
    out.close();
    out.open(QIODevice::ReadOnly);
    GameList again;
    LoadXmlCatalog(again, out, QStringLiteral("again.xml"));
    if (!sameGames(list, again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    Game game;
    ReadGameRecord(game, bytes);
    ReadKfxGameRecord(game, bytes);
    FromClipboardBlock(game, bytes);

    GameList list;
    {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        try {
            LoadBinaryCatalog(list, in, QStringLiteral("fuzz.qvr"));
            binaryRoundTrip(list);
        } catch (const CatalogError &) {
        }
    }
    for (XmlCatalogKind kind : {XmlCatalogKind::Own, XmlCatalogKind::MovieCatalog}) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        try {
            LoadXmlCatalog(list, in, QStringLiteral("fuzz.xml"), kind);
            if (kind == XmlCatalogKind::Own)
                xmlRoundTrip(list);
        } catch (const CatalogError &) {
        }
    }
    return 0;
}
