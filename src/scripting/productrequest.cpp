/*
 * Builds the complete, signed request addresses for the product-search service from the stored
 * keys. fromSettings() gathers the access key, the signing key and the per-domain associate tags,
 * falling back to the shipped defaults when both keys are empty. BuildItemSearch() and
 * BuildItemLookup() each assemble a query whose parameter names are written in alphabetical order
 * and stamp it with the UTC time. sign() then signs that query and appends the signature to form
 * the address.
 */
#include "scripting/productrequest.h"

#include "scripting/texthelpers.h"
#include "catalog/appinfo.h"
#include "settings/datafolder.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace vgc {

namespace {

QString cutBefore(const QString &s, const QString &marker)
{
    // The text up to the first marker, or all of it when the marker is absent.
    const qsizetype at = s.indexOf(marker);
    return at < 0 ? s : s.left(at);
}

QString encode(const QString &s)
{
    return QString::fromUtf8(UrlEncode(s.toUtf8()));
}

QString timestamp(const QDateTime &now)
{
    // A second-precision UTC time ending in "Z". Its colons are escaped later by sign().
    return now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString sign(const ProductKeys &keys, const QString &host, QString query)
{
    // Commas and colons are percent-encoded before signing, so the signed text and the sent
    // address carry the same escaped query.
    query.replace(u',', QLatin1String("%2C"));
    query.replace(u':', QLatin1String("%3A"));
    // The signed text is the method, the host, the path and the query, joined by newlines. It is
    // hashed with HMAC-SHA256 under at most the first 255 bytes of the signing key, and the result
    // is Base64-encoded.
    const QByteArray toSign = "GET\n" + host.toUtf8() + "\n/onca/xml\n" + query.toUtf8();
    const QByteArray key = keys.SigningKey.toUtf8().left(255);
    QString signature = QString::fromLatin1(QMessageAuthenticationCode::hash(toSign, key, QCryptographicHash::Sha256).toBase64());
    // '+' and '=' from the Base64 alphabet are escaped so the signature survives as a query value.
    signature.replace(u'+', QLatin1String("%2B"));
    signature.replace(u'=', QLatin1String("%3D"));
    return QLatin1String("http://") + host + QLatin1String("/onca/xml?") + query + QLatin1String("&Signature=") + signature;
}

} // namespace

ProductKeys ProductKeys::fromSettings(const Settings &settings)
{
    // `p` is repointed to the defaults when needed. `seed` lives until the function returns, so
    // `p` stays valid while the keys are copied.
    const auto *p = &settings.Options.Scripting.Product;
    // Preferences written before these keys existed take them from the shipped defaults.
    Settings seed(std::make_unique<MemorySecretStore>());
    if (p->AccessKeyId.isEmpty() && p->SigningKey.isEmpty()) {
        // Only when both keys are empty. A preference with just one key set is used as it is.
        seed.Load({QStringLiteral("/prefs"), DataFilePath(QStringLiteral("default.xml"))});
        p = &seed.Options.Scripting.Product;
    }
    ProductKeys keys;
    keys.AccessKeyId = p->AccessKeyId;
    keys.SigningKey = p->SigningKey;
    for (const QString &entry : p->AssociateTags) {
        const qsizetype eq = entry.indexOf(u'=');
        // Entries read "name=value". An entry without '=' or starting with it is skipped. For a
        // repeated name, QMap::insert keeps the last value, so ".com=a" then ".com=b" leaves
        // ".com" mapped to "b".
        if (eq > 0)
            keys.AssociateTags.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return keys;
}

QString BuildItemSearch(const ProductKeys &keys, const QString &tld, const QString &title, const QString &keywords, int itemPage,
                        const QDateTime &now)
{
    // Everything from a '&' or its encoded "%26" is dropped, so the domain part cannot bring extra
    // query text into the host or the tag lookup.
    const QString cleanTld = cutBefore(cutBefore(tld, QStringLiteral("&")), QStringLiteral("%26"));
    const QString host = keys.HostPrefix + cleanTld;
    // A domain with no stored tag gives an empty AssociateTag, through QMap::value's default.
    // Keywords and title are cut at '&' and then URL-encoded.
    const QString query = QLatin1String("AWSAccessKeyId=") + keys.AccessKeyId + QLatin1String("&AssociateTag=")
        + keys.AssociateTags.value(cleanTld) + QLatin1String("&ItemPage=") + QString::number(itemPage) + QLatin1String("&Keywords=")
        + encode(cutBefore(keywords, QStringLiteral("&")))
        + QLatin1String("&Operation=ItemSearch&ResponseGroup=ItemAttributes&SearchIndex=VideoGames&Service=AWSECommerceService&Timestamp=")
        + timestamp(now) + QLatin1String("&Title=") + encode(cutBefore(title, QStringLiteral("&"))) + QLatin1String("&Version=2009-01-06");
    return sign(keys, host, query);
}

QString BuildItemLookup(const ProductKeys &keys, const QString &tld, const QString &itemId, const QDateTime &now)
{
    const QString cleanTld = cutBefore(cutBefore(tld, QStringLiteral("&")), QStringLiteral("%26"));
    const QString host = keys.HostPrefix + cleanTld;
    const QString query = QLatin1String("AWSAccessKeyId=") + keys.AccessKeyId + QLatin1String("&AssociateTag=")
        + keys.AssociateTags.value(cleanTld) + QLatin1String("&ItemId=") + cutBefore(itemId, QStringLiteral("&"))
        + QLatin1String("&Operation=ItemLookup&ResponseGroup=Large&Service=AWSECommerceService&Timestamp=") + timestamp(now)
        + QLatin1String("&Version=2009-01-06");
    return sign(keys, host, query);
}

} // namespace vgc
