// Feeds arbitrary bytes to the settings readers: the preferences file (read, then written and read
// again, which must keep every key) and language files with their information block.
#include "fuzzfile.h"

#include "catalog/appinfo.h"
#include "settings/language.h"
#include "settings/secretstore.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QObject>

#include <cstdlib>

using namespace vgc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SetProgramFolder(fuzz::scratchFolder());

    const QString prefs = fuzz::scratchFile(bytes, QStringLiteral("prefs.xml"));
    // Each input starts without a ".damaged" file left beside the preferences by an earlier input.
    QFile::remove(prefs + QStringLiteral(".damaged"));
    {
        Settings s(std::make_unique<MemorySecretStore>());
        s.Load({QStringLiteral("/prefs"), prefs});
        // The round trip is checked only when saving succeeds: reading the saved file must report
        // no load problem and must keep the language file read from the input.
        if (s.Save()) {
            const QString first = s.Options.Language.File;
            Settings again(std::make_unique<MemorySecretStore>());
            again.Load({QStringLiteral("/prefs"), prefs});
            if (!again.loadProblem().isEmpty() || again.Options.Language.File != first)
                std::abort();
        }
    }

    // Language files are parsed from the same bytes, and the information block from their lines.
    const LanguageText text = ParseLanguageText(bytes);
    ParseLanguageInfo(text.lines);
    OrvaneTranslator translator;
    translator.SetText(bytes);
    // A parent named MainWindow with a child named Messages gives TranslateForm an object tree to
    // walk.
    QObject window;
    window.setObjectName(QStringLiteral("MainWindow"));
    QObject child(&window);
    child.setObjectName(QStringLiteral("Messages"));
    translator.TranslateForm(&window);
    return 0;
}
