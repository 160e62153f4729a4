/*
 * Checks Downloader against a TestServer running in the same process: text and byte fetches, form
 * posts, request headers, cookies, redirects, charset conversion, cancellation, Retry-After waits,
 * read timeouts, size caps, proxies and TLS. Each fixture pairs a server with a client whose
 * observer is a Recorder. A test can therefore check both what the server received, through
 * requests() and last(), and what the client reported, through the recorded errors, captions and
 * statuses and through lastStatus. In these tests a failure gives an empty result, Failed and one
 * reported error, while a cancel gives an empty result, Cancelled and no error. SecureDownload
 * runs only when test certificates are available.
 */
#include "scripting/downloader.h"
#include "testserver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QUrl>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vgc;
using namespace vgc::test;

namespace {

// Observer that keeps every caption, status line and error in order. bytes holds the count from
// the latest progress call, and the finish call is ignored.
struct Recorder : DownloadObserver
{
    QStringList errors;
    QStringList captions;
    QStringList statuses;
    qint64 bytes = 0;
    void downloadStarted(const QString &caption, bool) override { captions << caption; }
    void downloadProgress(const QString &status, qint64 b) override
    {
        statuses << status;
        bytes = b;
    }
    void downloadFinished() override {}
    void downloadError(const QString &message) override { errors << message; }
};

// Promises more than it sends, then stays silent.
HttpResponse slowPage(const HttpRequest &)
{
    // Declares 100000 bytes, sends the seven of "partial", then keeps the connection open without
    // sending more, so only a timeout or a cancel ends the fetch.
    HttpResponse r = HttpResponse::text("partial");
    r.header("Content-Length", "100000");
    r.hang = true;
    return r;
}

class Download : public ::testing::Test
{
protected:
    TestServer server;
    Downloader client;
    Recorder seen;
    // The observer is set before each test so that every callback is recorded.
    void SetUp() override { client.setObserver(&seen); }
};

TEST_F(Download, NotFoundGivesEmptyAndAnError)
{
    // No route for the path: the server answers Not Found, and the reason phrase reaches the
    // single reported error.
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/nothing"))).isEmpty());
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Failed);
    ASSERT_EQ(seen.errors.size(), 1);
    EXPECT_TRUE(seen.errors[0].contains(QLatin1String("Not Found"))) << seen.errors[0].toStdString();
}

TEST_F(Download, TextArrivesWithCrLfAndFixedHeaders)
{
    server.route("/lf", [](const HttpRequest &) { return HttpResponse::text("a\nb\r\nc\rd"); });
    // Each of LF, CRLF and a lone CR becomes CRLF: a\nb\r\nc\rd turns into a\r\nb\r\nc\r\nd. The
    // second argument is sent as the Referer.
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/lf")), QStringLiteral("http://ref.example/")), "a\r\nb\r\nc\r\nd");
    EXPECT_TRUE(seen.errors.isEmpty());
    const HttpRequest &r = server.last();
    // The server stores header names in lower case, so lookups use lower-case names.
    EXPECT_EQ(r.headers.value("user-agent"), Downloader::userAgent());
    EXPECT_EQ(r.headers.value("accept"), "text/html, */*");
    EXPECT_EQ(r.headers.value("referer"), "http://ref.example/");
    EXPECT_EQ(r.headers.value("connection").toLower(), "close"); // KeepConnection is off by default
    EXPECT_EQ(seen.captions, QStringList{QStringLiteral("Importing data from internet...")});
    // The front end's words, in its language.
    client.setTexts({QStringLiteral("Daten werden geladen..."), QStringLiteral("Bild wird geladen..."), QStringLiteral("%d Bytes")});
    client.fetchBytes(server.url(QStringLiteral("/lf")));
    EXPECT_EQ(seen.captions.value(1), QStringLiteral("Bild wird geladen..."));
    // fetchBytes keeps the body as sent, so the count is the eight raw bytes of the /lf body and
    // the status reads "8 Bytes".
    EXPECT_EQ(seen.statuses.value(seen.statuses.size() - 1), QStringLiteral("8 Bytes"));
}

TEST_F(Download, ConnectionPreferences)
{
    // Where HTTP 1.0 is asked for, the request closes its connection.
    server.route("/p", [](const HttpRequest &) { return HttpResponse::text("ok"); });
    const QString url = server.url(QStringLiteral("/p"));
    const QString form = QStringLiteral("application/x-www-form-urlencoded");
    // Expected Connection: close per setting. A GET keeps the connection only with HTTP 1.1 and
    // KeepConnection on. A plain post closes it, and a post with forced HTTP 1.1 keeps it unless
    // HTTP10 is set.
    const struct
    {
        bool http10, keep;
        int kind; // 0 GET, 1 PostPage, 2 PostPage2 with forceHTTP11
        bool close;
    } cases[] = {
        {false, true, 0, false}, {true, true, 0, true},  {false, false, 0, true},
        {false, true, 1, true},  {false, true, 2, false}, {true, true, 2, true},
    };
    for (const auto &c : cases) {
        ConnectionOptions o;
        o.HTTP10 = c.http10;
        o.KeepConnection = c.keep;
        client.setOptions(o);
        if (c.kind == 0)
            client.fetchText(url);
        else
            client.postForm(url, QStringLiteral("a=1"), form, QString(), c.kind == 2, false);
        EXPECT_EQ(server.last().headers.value("connection").toLower() == "close", c.close) << c.http10 << c.keep << c.kind;
    }
}

TEST_F(Download, CookieOfGetPage3IsSentByPostAndDroppedByNextGet)
{
    server.route("/page", [](const HttpRequest &) { return HttpResponse::text("ok"); });
    // The third argument is a cookie string, sent as given in the Cookie header.
    client.fetchText(server.url(QStringLiteral("/page")), QString(), QStringLiteral("sid=42; lang=en"));
    EXPECT_EQ(server.last().headers.value("cookie"), "sid=42; lang=en");
    // The last argument carries that cookie on to the post. Body lines, split at CRLF or LF, are
    // joined with &, and spaces are percent-encoded while = and & inside a line stay, giving
    // q=a%20b&empty=&x=1&2.
    client.postForm(server.url(QStringLiteral("/page")), QStringLiteral("q=a b\r\nempty=\nx=1&2"), QStringLiteral("application/x-www-form-urlencoded"),
                    QString(), false, true);
    EXPECT_EQ(server.last().method, "POST");
    EXPECT_EQ(server.last().headers.value("cookie"), "sid=42; lang=en");
    EXPECT_EQ(server.last().body, "q=a%20b&empty=&x=1&2");
    EXPECT_EQ(server.last().headers.value("content-type"), "application/x-www-form-urlencoded");
    client.fetchText(server.url(QStringLiteral("/page")));
    // The plain fetch after the post sends no Cookie header, so the cookie lasted one more request
    // only.
    EXPECT_FALSE(server.last().headers.contains("cookie"));
}

TEST_F(Download, ServerCookiesAreKeptForTheSession)
{
    server.route("/set", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::text("set");
        // The Path attribute is not sent back; the next request carries only session=s1.
        r.header("Set-Cookie", "session=s1; Path=/");
        return r;
    });
    server.route("/page", [](const HttpRequest &) { return HttpResponse::text("ok"); });
    client.fetchText(server.url(QStringLiteral("/set")));
    client.fetchText(server.url(QStringLiteral("/page")));
    EXPECT_EQ(server.last().headers.value("cookie"), "session=s1");
}

TEST_F(Download, RedirectsAreFollowedUpToALimit)
{
    // The first hop is an absolute address, the second a relative path resolved on the same
    // server.
    server.route("/a", [&](const HttpRequest &) { return HttpResponse::redirect(server.url(QStringLiteral("/b")).toUtf8()); });
    server.route("/b", [](const HttpRequest &) { return HttpResponse::redirect("/final"); });
    server.route("/final", [](const HttpRequest &) { return HttpResponse::text("arrived"); });
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/a"))), "arrived");
    // Each hop names the next, so retried requests do not blur the count.
    server.route("/hop", [](const HttpRequest &r) {
        // Reads n after the equals sign and redirects to n + 1, with no end.
        const int n = r.path.mid(r.path.indexOf('=') + 1).toInt();
        return HttpResponse::redirect("/hop?n=" + QByteArray::number(n + 1));
    });
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/hop?n=0"))).isEmpty());
    EXPECT_EQ(seen.errors.size(), 1);
    QSet<QByteArray> hops;
    for (const HttpRequest &r : server.requests())
        hops.insert(r.path);
    // At most 15 redirects are followed: n=15 is requested, n=16 never is, and the fetch ends in
    // one error.
    EXPECT_TRUE(hops.contains("/hop?n=15")); // the first request and 15 redirects
    EXPECT_FALSE(hops.contains("/hop?n=16"));
}

TEST_F(Download, CharsetsBecomeUtf8)
{
    // The body charset comes from the Content-Type header here and from a meta tag on /meta, and
    // is absent on /utf8 and /guess.
    server.route("/latin1", [](const HttpRequest &) { return HttpResponse::text("caf\xE9 \x93q\x94", "text/html; charset=ISO-8859-1"); });
    server.route("/meta", [](const HttpRequest &) {
        return HttpResponse::text("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>caf\xE9");
    });
    server.route("/utf8", [](const HttpRequest &) { return HttpResponse::text("caf\xC3\xA9"); });
    server.route("/guess", [](const HttpRequest &) { return HttpResponse::text("caf\xE9"); });
    // Declared UTF-8 with one stray byte: the rest stays UTF-8, the byte alone is replaced.
    server.route("/utf8-bad", [](const HttpRequest &) { return HttpResponse::text("caf\xC3\xA9 \xE9t\xC3\xA9", "text/html; charset=utf-8"); });
    // Every result is UTF-8, whichever way the charset was given or guessed.
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/latin1"))), "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/meta"))).endsWith("caf\xC3\xA9"));
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/utf8"))), "caf\xC3\xA9");
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/guess"))), "caf\xC3\xA9");
    // Only the stray byte becomes the replacement character EF BF BD; the valid sequences around
    // it stay.
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/utf8-bad"))), "caf\xC3\xA9 \xEF\xBF\xBDt\xC3\xA9");
}

TEST_F(Download, CancelDuringASlowPageGivesEmptyWithoutError)
{
    server.route("/slow", slowPage);
    // The timer fires in the event loop that fetchText runs while it waits, 200 ms into the
    // stalled page.
    QTimer::singleShot(200, &client, [&] { client.cancel(); });
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/slow"))).isEmpty());
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Cancelled);
    EXPECT_TRUE(seen.errors.isEmpty());
}

TEST_F(Download, RetryAfterIsHonouredWithinItsBound)
{
    // An HTTP date four seconds ahead, in RFC 2822 form.
    const QByteArray soon = QDateTime::currentDateTimeUtc().addSecs(4).toString(Qt::RFC2822Date).toLatin1();
    // Bounds per Retry-After value. Empty or unparseable gives the default, surrounding spaces are
    // ignored, negatives clamp to 0, and a day is cut to the maximum. A date gives the seconds
    // until then, 2 to 4 since time passes and the result is whole seconds, or 0 once that date is
    // past.
    const struct
    {
        QByteArray header;
        int low, high;
    } cases[] = {
        {"", Downloader::kDefaultRetryWaitSeconds, Downloader::kDefaultRetryWaitSeconds},
        {"0", 0, 0},
        {" 3 ", 3, 3},
        {"86400", Downloader::kMaxRetryWaitSeconds, Downloader::kMaxRetryWaitSeconds},
        {"-5", 0, 0},
        {"soon", Downloader::kDefaultRetryWaitSeconds, Downloader::kDefaultRetryWaitSeconds},
        {soon, 2, 4},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 0, 0}, // already past
    };
    for (const auto &c : cases) {
        const int wait = Downloader::retryWaitSeconds(c.header);
        EXPECT_GE(wait, c.low) << c.header.toStdString();
        EXPECT_LE(wait, c.high) << c.header.toStdString();
    }
}

// The wait before the retry after a 429 ends with Stop like any download.
TEST_F(Download, CancelDuringTheWaitForARetry)
{
    // Answers 429 with a ten-second Retry-After.
    server.route("/busy", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::text("slow down");
        r.status = 429;
        r.reason = "Too Many Requests";
        r.header("Retry-After", "10");
        return r;
    });
    // Cancelled 300 ms in, during the wait: the fetch returns well before the ten seconds, as
    // Cancelled, with no error, and the request is never repeated.
    QTimer::singleShot(300, &client, [&] { client.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/busy"))).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Cancelled);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(seen.errors.isEmpty());
}

TEST_F(Download, ScriptHeadersGoWithPagesOnly)
{
    server.route("/page", [](const HttpRequest &) { return HttpResponse::text("ok"); });
    // Script headers are accepted for names without spaces, colons or non-ASCII characters;
    // setting the same name in another case replaces the value.
    EXPECT_TRUE(client.setRequestHeader("Client-ID", "abc"));
    EXPECT_TRUE(client.setRequestHeader("Authorization", "Bearer 1"));
    EXPECT_TRUE(client.setRequestHeader("authorization", "Bearer 2")); // replaces, whatever the case
    for (const QByteArray &bad : {QByteArray(), QByteArray("Bad Name"), QByteArray("X:Y"), QByteArray("Ünicode")})
        EXPECT_FALSE(client.setRequestHeader(bad, "v")) << bad.toStdString();
    // A value with CR LF is refused and never sent.
    EXPECT_FALSE(client.setRequestHeader("X-Split", "a\r\nHost: elsewhere"));
    // Requests in order: this post, then fetchBytes, then fetchText after Client-ID is cleared.
    client.postForm(server.url(QStringLiteral("/page")), QStringLiteral("q"), QStringLiteral("text/plain"), QString(), true, false);
    client.fetchBytes(server.url(QStringLiteral("/page")));
    // An empty value removes the header.
    EXPECT_TRUE(client.setRequestHeader("Client-ID", ""));
    client.fetchText(server.url(QStringLiteral("/page")));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].headers.value("client-id"), "abc");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer 2");
    EXPECT_FALSE(server.requests()[0].headers.contains("x-split"));
    // fetchBytes sends none of the script headers.
    EXPECT_FALSE(server.requests()[1].headers.contains("authorization"));
    EXPECT_FALSE(server.requests()[2].headers.contains("client-id"));
    EXPECT_EQ(server.requests()[2].headers.value("authorization"), "Bearer 2");
    // lastHttpStatus is the status of the latest response, here 200.
    EXPECT_EQ(client.lastHttpStatus(), 200);
}

TEST_F(Download, ReadTimeoutIsAnError)
{
    server.route("/slow", slowPage);
    // 300 ms without data on the stalled page is a failure with one error, unlike a cancel.
    client.setReadTimeout(300);
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/slow"))).isEmpty());
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Failed);
    EXPECT_EQ(seen.errors.size(), 1);
}

TEST_F(Download, SizeCapHolds)
{
    // With a 1000-byte cap, a 5000-byte body with Content-Length fails. Ten chunks of hex 200 =
    // 512 bytes each, 5120 in all with no length given, fail too, and 999 bytes pass.
    client.setMaxBodySize(1000);
    server.route("/declared", [](const HttpRequest &) { return HttpResponse::text(QByteArray(5000, 'x')); });
    server.route("/chunked", [](const HttpRequest &) {
        HttpResponse r;
        QByteArray body;
        for (int i = 0; i < 10; ++i)
            body += "200\r\n" + QByteArray(512, 'y') + "\r\n";
        body += "0\r\n\r\n";
        r.header("Transfer-Encoding", "chunked");
        r.noLength = true;
        r.body = body;
        return r;
    });
    server.route("/small", [](const HttpRequest &) { return HttpResponse::text(QByteArray(999, 'z')); });
    EXPECT_TRUE(client.fetchBytes(server.url(QStringLiteral("/declared"))).isEmpty());
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Failed);
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/chunked"))).isEmpty());
    EXPECT_EQ(client.lastStatus(), DownloadStatus::Failed);
    EXPECT_EQ(seen.errors.size(), 2);
    EXPECT_EQ(client.fetchBytes(server.url(QStringLiteral("/small"))).size(), 999);
}

TEST_F(Download, ProxyWithBasicAuthentication)
{
    // The test server plays the proxy: it sees the absolute address of a host that never resolves.
    server.route("http://games.invalid/page", [](const HttpRequest &r) {
        if (r.headers.value("proxy-authorization") != "Basic " + QByteArray("ann:secret").toBase64()) {
            HttpResponse challenge;
            challenge.status = 407;
            challenge.reason = "Proxy Authentication Required";
            challenge.header("Proxy-Authenticate", "Basic realm=\"test\"");
            return challenge;
        }
        return HttpResponse::text("through the proxy");
    });
    ConnectionOptions o;
    o.UseProxy = true;
    o.Server = QStringLiteral("127.0.0.1");
    // The proxy port is the test server's own.
    o.Port = QUrl(server.url(QString())).port();
    o.Username = QStringLiteral("ann");
    o.Password = QStringLiteral("secret");
    client.setOptions(o);
    EXPECT_EQ(client.fetchText(QStringLiteral("http://games.invalid/page")), "through the proxy");
    EXPECT_TRUE(seen.errors.isEmpty());
}

TEST_F(Download, TheSystemProxyIsUsedWithoutAProxyOfOurOwn)
{
    server.route("http://games.invalid/system", [](const HttpRequest &) { return HttpResponse::text("through the system proxy"); });
    // Saves http_proxy so it can be restored, then points it at the test server.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", server.url(QString()).toUtf8());
    EXPECT_EQ(client.fetchText(QStringLiteral("http://games.invalid/system")), "through the system proxy");
    // Hosts the system exempts go direct (and this one never resolves).
    qputenv("no_proxy", "games.invalid");
    EXPECT_TRUE(client.fetchText(QStringLiteral("http://games.invalid/system")).isEmpty());
    // Both variables are restored so later tests see the environment as before.
    qunsetenv("no_proxy");
    if (saved.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
}

TEST_F(Download, UnsupportedAddressFails)
{
    // An ftp address is refused with an empty result and one error.
    EXPECT_TRUE(client.fetchText(QStringLiteral("ftp://127.0.0.1/x")).isEmpty());
    EXPECT_EQ(seen.errors.size(), 1);
}

class SecureDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips the test when the certificates could not be prepared, printing why.
        if (!TestCertificates::get().problem.isEmpty())
            GTEST_SKIP() << "no test certificates: " << TestCertificates::get().problem.toStdString();
        client.setObserver(&seen);
    }
    Downloader client;
    Recorder seen;
};

TEST_F(SecureDownload, TrustedCertificateWorks)
{
    const auto &c = TestCertificates::get();
    TestServer server(c.server, c.serverKey);
    TestServer plain;
    server.route("/page", [](const HttpRequest &) { return HttpResponse::text("secret"); });
    server.route("/down", [&](const HttpRequest &) { return HttpResponse::redirect(plain.url(QStringLiteral("/page")).toUtf8()); });
    plain.route("/page", [](const HttpRequest &) { return HttpResponse::text("plain"); });
    // Adds the test CA to the certificates the client trusts.
    client.addCaCertificates({c.ca});
    EXPECT_EQ(client.fetchText(server.url(QStringLiteral("/page"))), "secret");
    EXPECT_TRUE(seen.errors.isEmpty());
    // From HTTPS down to plain HTTP is refused.
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/down"))).isEmpty());
    EXPECT_EQ(seen.errors.size(), 1);
    // The plain server logged nothing, so the redirect was stopped before its request.
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(SecureDownload, SelfSignedCertificateIsRefused)
{
    const auto &c = TestCertificates::get();
    // The self-signed certificate is not issued by the added CA. The handshake fails, so the
    // server logs no request and one non-empty error is reported.
    TestServer server(c.selfSigned, c.selfSignedKey);
    server.route("/page", [](const HttpRequest &) { return HttpResponse::text("secret"); });
    client.addCaCertificates({c.ca});
    EXPECT_TRUE(client.fetchText(server.url(QStringLiteral("/page"))).isEmpty());
    ASSERT_EQ(seen.errors.size(), 1);
    EXPECT_FALSE(seen.errors[0].isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
