// Feeds arbitrary bytes as a downloaded page: the first line is the Content-Type header, the
// rest the body. The body goes through what a script gets (conversion to UTF-8, line breaks)
// and the text helpers scripts run on pages.
#include "catalog/bytetext.h"
#include "scripting/downloader.h"
#include "scripting/texthelpers.h"

#include <cstdlib>

using namespace vgc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray contentType = end < 0 ? QByteArray() : bytes.left(end);
    const QByteArray body = end < 0 ? bytes : bytes.mid(end + 1);

    // Scripts rely on getting UTF-8 whatever the page declared.
    const QByteArray page = Downloader::normalizeLineBreaks(Downloader::toUtf8(body, contentType));
    if (!IsValidUtf8(page))
        std::abort();

    (void)DecodeEntities(page);
    (void)RemoveTags(page);
    (void)UrlDecode(page);
    (void)UrlEncode(body);
    // Script strings may hold any bytes, not only what came from a page.
    for (const QByteArray &text : {page, body}) {
        (void)UpFirstLetter(text);
        (void)MixedCase(text, contentType);
        (void)TextFromUtf8(text);
    }
    return 0;
}
