/*
 * Defines the program's logging categories, each printing only warnings and above by default, and
 * turns chosen ones fully on through Qt filter rules that build up across calls.
 */
#include "catalog/logging.h"

namespace vgc {

// Warnings print unless switched off; information and debug lines only when asked for.
Q_LOGGING_CATEGORY(lcCatalog, "vgc.catalog", QtWarningMsg)
Q_LOGGING_CATEGORY(lcImport, "vgc.import", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScripts, "vgc.scripts", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNetwork, "vgc.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "vgc.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStartup, "vgc.startup", QtWarningMsg)

QStringList LogCategoryNames()
{
    return {QStringLiteral("catalog"), QStringLiteral("import"),   QStringLiteral("scripts"),
            QStringLiteral("network"), QStringLiteral("settings"), QStringLiteral("startup")};
}

bool EnableLogCategories(const QStringList &names, QString &unknown)
{
    const QStringList known = LogCategoryNames();
    // Each call adds to what earlier ones switched on.
    static QStringList enabled;
    // Starts from the rules of earlier calls because setFilterRules replaces the rules it set
    // before; working on a copy leaves the kept list untouched when a name is unknown.
    QStringList rules = enabled;
    for (const QString &name : names) {
        if (name == QLatin1String("all")) {
            rules << QStringLiteral("vgc.*=true");
        } else if (known.contains(name)) {
            rules << QStringLiteral("vgc.%1=true").arg(name);
        } else {
            unknown = name;
            return false;
        }
    }
    // An empty name list adds no rule, so the filter rules are not set again.
    if (rules.size() > enabled.size())
        QLoggingCategory::setFilterRules(rules.join(u'\n'));
    enabled = rules;
    return true;
}

} // namespace vgc
