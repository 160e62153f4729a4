#pragma once

// Signed addresses for the product-search service: scripts get the complete address and fetch
// it themselves, so they never see the signing key.

#include <QDateTime>
#include <QMap>
#include <QString>

namespace vgc {

class Settings;

struct ProductKeys
{
    QString AccessKeyId;
    QString SigningKey;
    QMap<QString, QString> AssociateTags; // by exact top-level part: ".com", ".co.uk", ...
    QString HostPrefix = QStringLiteral("ecs.amazonaws");

    // From the preferences (Options/Scripting/Product).
    static ProductKeys fromSettings(const Settings &settings);
};

// `now` is the time of the request (UTC is taken from it); tests pass a fixed one.
QString BuildItemSearch(const ProductKeys &keys, const QString &tld, const QString &title, const QString &keywords, int itemPage,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());
QString BuildItemLookup(const ProductKeys &keys, const QString &tld, const QString &itemId,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace vgc
