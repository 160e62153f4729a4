/*
 * Downloads web pages, form posts and pictures for scripts through Qt's network stack, one request
 * at a time, blocking the caller in a local event loop. fetchText, postForm and fetchBytes each
 * build a request with prepare and hand it to perform, which checks the address, sets the proxy
 * and calls exchange, retrying once after a wait when the server answers HTTP 429. exchange
 * streams the answer into a buffer capped at m_maxBody and sets m_status, m_error and
 * m_httpStatus, which the public calls read afterwards to decide what to return. Text answers are
 * converted to UTF-8 by the declared or meta charset, and their line breaks become CR LF. cancel
 * aborts the running reply or ends the retry wait, and is called again by the destructor.
 */
#include "scripting/downloader.h"

#include "catalog/bytetext.h"
#include "catalog/logging.h"
#include "scripting/texthelpers.h"
#include "settings/settings.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace vgc {

namespace {

// Without a proxy of the program's own, downloads go the way the system says: the http_proxy,
// https_proxy and no_proxy variables, or the desktop's settings where Qt reads them.
void useSystemProxy(QNetworkAccessManager &nam)
{
    // The factory switch is process-wide; putting the manager back on DefaultProxy drops a proxy
    // that an earlier request set with UseProxy on, so the system settings apply again.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    nam.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

// Takes the charset parameter of a Content-Type value, lower-cased: "text/html; Charset=\"UTF-8\""
// gives "utf-8". Without one the result is empty.
QByteArray charsetOf(const QByteArray &contentType)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// The same search inside an HTML head; it matches both <meta charset="x"> and the http-equiv form
// whose content holds "charset=x".
QByteArray metaCharset(const QByteArray &head)
{
    static const QRegularExpression re(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(head));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

} // namespace

ConnectionOptions ConnectionOptions::fromSettings(Settings &settings)
{
    const auto &p = settings.Options.Scripting.Proxy;
    ConnectionOptions o;
    o.UseProxy = p.Use;
    o.Server = p.Server;
    o.Port = p.Port;
    o.Username = p.Username;
    // The stored password is read only when the proxy is on; otherwise it stays empty.
    if (p.Use)
        o.Password = settings.proxyPassword();
    o.HTTP10 = p.HTTP10;
    o.KeepConnection = p.KeepConnection;
    return o;
}

Downloader::Downloader(QObject *parent) : QObject(parent)
{
    // Cookies that servers set live as long as this client (the session).
    m_nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

Downloader::~Downloader()
{
    // A reply or retry wait still pending is aborted so nothing outlives this object.
    cancel();
}

void Downloader::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    // Kept here and added to a copy of the default SSL configuration in prepare, for every later
    // request.
    m_extraCas += certificates;
}

QByteArray Downloader::userAgent()
{
    return "Mozilla/5.0 (compatible; QVR/1.0; https://velmaris.app/webmasters)";
}

// One parameter per line, joined with '&'. With encodeParams only the text after the first '=' is
// URL-encoded; a line without '=' or with nothing after it goes as written. "q=a b\r\nn=1" becomes
// "q=" + UrlEncode("a b") + "&n=1".
QByteArray Downloader::formBody(const QString &params, bool encodeParams)
{
    QString text = params;
    // CR LF is replaced first so it counts as one break, then any lone CR.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QByteArrayList lines;
    for (const QString &line : text.split(u'\n')) {
        QByteArray l = line.toUtf8();
        const qsizetype eq = l.indexOf('=');
        if (encodeParams && eq >= 0 && eq + 1 < l.size())
            l = l.left(eq + 1) + UrlEncode(l.mid(eq + 1));
        lines << l;
    }
    return lines.join('&').trimmed();
}

QByteArray Downloader::toUtf8(const QByteArray &body, const QByteArray &contentType)
{
    // The header's charset wins; only without one is a meta tag looked for, in the first 4096
    // bytes.
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = metaCharset(body.left(4096));
    // A page that says UTF-8 is UTF-8, even with a stray byte: that byte alone becomes U+FFFD.
    if (charset == "utf-8" || charset == "utf8")
        return IsValidUtf8(body) ? body : QString::fromUtf8(body).toUtf8();
    // Browsers read Latin-1 labels as Windows-1252, and pages rely on it.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252" || charset == "us-ascii"
        || charset == "ascii")
        return FromWindows1252(body).toUtf8();
    // Any other label goes through QStringDecoder; an unknown label, or text that fails to decode,
    // falls through to the guess below.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            const QString text = decoder.decode(body);
            if (!decoder.hasError())
                return text.toUtf8();
        }
    }
    // With no usable label, valid UTF-8 is kept and anything else is read as Windows-1252.
    return IsValidUtf8(body) ? body : FromWindows1252(body).toUtf8();
}

QByteArray Downloader::normalizeLineBreaks(const QByteArray &text)
{
    // Pages that already end their lines with CR LF keep their one copy.
    bool clean = true;
    // The first pass only checks: any bare LF, or a CR without an LF after it, means the text must
    // be rewritten. Each CR that passes skips its LF.
    for (qsizetype i = 0; i < text.size() && clean; ++i) {
        if (text[i] == '\n') {
            clean = false;
        } else if (text[i] == '\r') {
            clean = i + 1 < text.size() && text[i + 1] == '\n';
            ++i;
        }
    }
    if (clean)
        return text;
    // CR LF, a lone CR and a lone LF each become CR LF: "a\nb\rc\r\n" gives "a\r\nb\r\nc\r\n". The
    // reserve leaves room for the added CRs.
    QByteArray out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Sets the headers every request carries. close asks for a fresh connection. fetchBytes passes
// false for the script headers.
void Downloader::prepare(QNetworkRequest &request, const QString &referer, bool close, bool withScriptHeaders) const
{
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "text/html, */*");
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer.toUtf8());
    if (!m_cookieHeader.isEmpty())
        request.setRawHeader("Cookie", m_cookieHeader);
    // A script's key or token goes to the pages it asks, never to the picture servers they name.
    if (withScriptHeaders)
        for (const auto &[name, value] : m_extraHeaders)
            request.setRawHeader(name, value);
    request.setMaximumRedirectsAllowed(15);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt aborts when no data flows for this long and reports it as OperationCanceledError, which
    // exchange turns into a read timeout.
    request.setTransferTimeout(m_readTimeout);
    // Qt speaks HTTP/1.1 at least: where HTTP 1.0 is asked for, a closed connection is what
    // servers see of it.
    if (close) {
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    // Without extra certificates the request keeps the default SSL configuration.
    if (!m_extraCas.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraCas);
        request.setSslConfiguration(ssl);
    }
}

QByteArray Downloader::fetchText(const QString &address, const QString &referer, const QString &cookies)
{
    // The cookie string stays set after this call, so later postForm and fetchBytes requests send
    // it too.
    m_cookieHeader = cookies.toUtf8();
    QNetworkRequest request(QUrl::fromUserInput(address));
    prepare(request, referer, m_options.HTTP10 || !m_options.KeepConnection);
    QByteArray contentType;
    const QByteArray body = perform(Kind::Text, request, QByteArray(), &contentType);
    // On any failure the caller gets an empty array; m_status and m_error say why.
    return m_status == DownloadStatus::Done ? normalizeLineBreaks(toUtf8(body, contentType)) : QByteArray();
}

QByteArray Downloader::postForm(const QString &address, const QString &params, const QString &contentType, const QString &referer,
                                bool keepProtocol, bool encodeParams)
{
    // A POST starts on a fresh connection.
    m_nam.clearConnectionCache();
    QNetworkRequest request(QUrl::fromUserInput(address));
    // keepProtocol false forces a closed connection whatever the options say.
    prepare(request, referer, !keepProtocol || m_options.HTTP10 || !m_options.KeepConnection);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toUtf8());
    QByteArray responseType;
    const QByteArray body = perform(Kind::Post, request, formBody(params, encodeParams), &responseType);
    return m_status == DownloadStatus::Done ? normalizeLineBreaks(toUtf8(body, responseType)) : QByteArray();
}

QByteArray Downloader::fetchBytes(const QString &address, const QString &referer, bool reportErrors)
{
    QNetworkRequest request(QUrl::fromUserInput(address));
    // false: script headers are not sent to picture servers.
    prepare(request, referer, m_options.HTTP10 || !m_options.KeepConnection, false);
    // Error reporting is off only for this call; it is set back so the next request reports again.
    m_reportErrors = reportErrors;
    const QByteArray body = perform(Kind::Bytes, request, QByteArray(), nullptr);
    m_reportErrors = true;
    return m_status == DownloadStatus::Done ? body : QByteArray();
}

void Downloader::cancel()
{
    if (m_reply) {
        // m_cancelled tells exchange that the OperationCanceledError came from here and not from
        // the timeout.
        m_cancelled = true;
        m_reply->abort();
    } else if (m_retryWait) {
        m_cancelled = true;
        m_retryWait->quit();
    }
}

// One request and its answer into `data`; sets the status and error. Gives the Retry-After
// header of the answer.
QByteArray Downloader::exchange(Kind kind, QNetworkRequest &request, const QByteArray &body, QByteArray &data, QByteArray *contentType)
{
    const QUrl url = request.url();
    m_tooLarge = false;
    m_httpStatus = 0;
    QNetworkReply *reply = kind == Kind::Post ? m_nam.post(request, body) : m_nam.get(request);
    // While m_reply is set, perform refuses a second request and cancel can abort this one; it is
    // cleared once the reply is handed to deleteLater.
    m_reply = reply;
    qCInfo(lcNetwork).noquote() << QStringLiteral("%1 %2%3")
                                      .arg(kind == Kind::Post ? QStringLiteral("POST") : QStringLiteral("GET"), url.toString(QUrl::RemoveUserInfo),
                                           m_options.UseProxy ? QStringLiteral(" through the proxy %1:%2").arg(m_options.Server).arg(m_options.Port)
                                                              : QString());
    connect(reply, &QNetworkReply::redirected, reply, [](const QUrl &to) {
        qCInfo(lcNetwork).noquote() << QStringLiteral("redirected to %1").arg(to.toString(QUrl::RemoveUserInfo));
    });
    // Qt reads no further ahead than this, so an endless answer waits in the socket instead of
    // piling up in memory; it is cut once the cap is reached.
    reply->setReadBufferSize(kReadAhead);
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (m_tooLarge)
            return;
        // Checked before reading, so the buffer never exceeds m_maxBody: with a 10 MB cap, 9.5 MB
        // held and 1 MB waiting, the reply is aborted. m_tooLarge ignores readyRead signals that
        // still arrive after the abort.
        if (data.size() + reply->bytesAvailable() > m_maxBody) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        data += reply->readAll();
        if (m_observer)
            m_observer->downloadProgress(QString(m_texts.Downloading).replace(QLatin1String("%d"), QString::number(data.size())), data.size());
    });
    // A declared Content-Length over the cap aborts before any of the body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBody) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already have finished, and then the finished signal will not come again; exec
    // would never return.
    if (!reply->isFinished())
        loop.exec();
    // Reads what remains after finished, under the same cap.
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError) {
        if (data.size() + reply->bytesAvailable() > m_maxBody)
            m_tooLarge = true;
        else
            data += reply->readAll();
    }

    // Checked first because the abort also leaves OperationCanceledError, which would otherwise
    // read as a timeout.
    if (m_tooLarge) {
        m_status = DownloadStatus::Failed;
        // Integer division: a cap of 52428800 bytes reads "50 MB".
        m_error = QStringLiteral("The answer of \"%1\" is larger than %2 MB and was cut off")
                      .arg(url.toString(), QString::number(m_maxBody / (1024 * 1024)));
    } else if (reply->error() == QNetworkReply::NoError) {
        m_status = DownloadStatus::Done;
    } else if (reply->error() == QNetworkReply::OperationCanceledError && m_cancelled) {
        m_status = DownloadStatus::Cancelled;
    } else {
        m_status = DownloadStatus::Failed;
        // Qt reports its transfer timeout as a cancelled operation.
        m_error = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("Read timed out while fetching \"%1\"").arg(url.toString())
            : reply->errorString();
    }
    // 0 when no HTTP answer arrived, such as a failed connection; the log then says "no answer
    // from".
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = QString::fromLatin1(reply->rawHeader("Content-Type"));
    qCInfo(lcNetwork).noquote() << QStringLiteral("%1 %2: %3 bytes%4%5")
                                      .arg(m_httpStatus ? QStringLiteral("HTTP %1").arg(m_httpStatus) : QStringLiteral("no answer from"),
                                           url.toString(QUrl::RemoveUserInfo), QString::number(data.size()),
                                           type.isEmpty() ? QString() : QStringLiteral(", ") + type,
                                           m_status == DownloadStatus::Cancelled ? QStringLiteral(", cancelled")
                                           : m_status == DownloadStatus::Failed  ? QStringLiteral(", failed: ") + m_error
                                                                                 : QString());
    if (contentType)
        *contentType = reply->rawHeader("Content-Type");
    // Read before deleteLater; perform uses it for a 429 answer.
    const QByteArray retryAfter = reply->rawHeader("Retry-After");
    reply->deleteLater();
    m_reply = nullptr;
    return retryAfter;
}

// Retry-After is either seconds or an HTTP date. The result is clamped to 0..kMaxRetryWaitSeconds,
// so a date in the past gives 0; an empty or unreadable value gives kDefaultRetryWaitSeconds.
int Downloader::retryWaitSeconds(const QByteArray &retryAfter)
{
    const QByteArray v = retryAfter.trimmed();
    if (v.isEmpty())
        return kDefaultRetryWaitSeconds;
    bool ok = false;
    qint64 seconds = v.toLongLong(&ok);
    if (!ok) {
        // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"), always in English and UTC.
        QString text = QString::fromLatin1(v);
        // The zone name is replaced by a numeric offset for the RFC 2822 parser.
        if (text.endsWith(QLatin1String(" GMT")))
            text = text.chopped(4) + QLatin1String(" +0000");
        const QDateTime at = QDateTime::fromString(text, Qt::RFC2822Date);
        if (!at.isValid())
            return kDefaultRetryWaitSeconds;
        // Seconds from now to that date, negative when it has passed.
        seconds = QDateTime::currentDateTimeUtc().secsTo(at);
    }
    return int(std::clamp<qint64>(seconds, 0, kMaxRetryWaitSeconds));
}

// The name must be an HTTP token: no control characters, space, DEL, bytes above 127 or
// separators. The value may hold no CR or LF, so it cannot start another header line. A header of
// the same name, in any case, is replaced; an empty value just removes it. On false nothing
// changes.
bool Downloader::setRequestHeader(const QByteArray &name, const QByteArray &value)
{
    static const QByteArray separators = "()<>@,;:\\\"/[]?={} \t";
    if (name.isEmpty() || value.contains('\r') || value.contains('\n'))
        return false;
    for (char c : name)
        if (uchar(c) <= 32 || uchar(c) >= 127 || separators.contains(c))
            return false;
    m_extraHeaders.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty())
        m_extraHeaders.append({name, value});
    return true;
}

QByteArray Downloader::perform(Kind kind, QNetworkRequest &request, const QByteArray &body, QByteArray *contentType)
{
    m_error.clear();
    m_cancelled = false;
    m_tooLarge = false;
    // m_reply is still set when perform is reached from inside exchange's event loop, such as by
    // an observer callback.
    if (m_reply) {
        // One request at a time: a script blocks on each call.
        m_status = DownloadStatus::Failed;
        m_error = QStringLiteral("Another download is in progress");
        return QByteArray();
    }
    const QUrl url = request.url();
    // Only http and https pass; fromUserInput turns a bare "example.org" into an http address
    // first.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        m_status = DownloadStatus::Failed;
        m_error = QStringLiteral("Unsupported address \"%1\"").arg(url.toString());
        if (m_observer && m_reportErrors)
            m_observer->downloadError(m_error);
        return QByteArray();
    }
    // The proxy is set on every call, so changed options take effect with the next request.
    if (m_options.UseProxy)
        m_nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_options.Server, quint16(m_options.Port), m_options.Username,
                                     m_options.Password));
    else
        useSystemProxy(m_nam);

    m_status = DownloadStatus::Working;
    if (m_observer) {
        m_observer->downloadStarted(kind == Kind::Bytes ? m_texts.FetchingPicture : m_texts.FetchingData, kind != Kind::Bytes);
        m_observer->downloadProgress(QStringLiteral("Connecting to %1").arg(url.host()), 0);
    }
    QByteArray data;
    int wait = 0;
    // At most two exchanges: the first and one retry after a 429.
    for (int attempt = 0;; ++attempt) {
        data.clear();
        const QByteArray retryAfter = exchange(kind, request, body, data, contentType);
        // Only a failed 429 answer is retried; any other result ends the loop.
        if (m_httpStatus != 429 || m_status != DownloadStatus::Failed)
            break;
        // A second 429 gives up, with an error naming the wait already tried.
        if (attempt > 0) {
            m_error = QStringLiteral("%1 answered \"too many requests\" (HTTP 429) again after a wait of %2 s; try again later")
                          .arg(url.host())
                          .arg(wait);
            break;
        }
        // Rate limits are usually per second: one patient retry gets most of them through.
        wait = retryWaitSeconds(retryAfter);
        if (m_observer)
            m_observer->downloadProgress(QStringLiteral("Too many requests: waiting %1 s").arg(wait), 0);
        QEventLoop pause;
        // wait is at most kMaxRetryWaitSeconds; a wait of 0 ends at the next turn of the loop.
        QTimer::singleShot(wait * 1000, &pause, &QEventLoop::quit);
        // cancel uses m_retryWait to end the pause early.
        m_retryWait = &pause;
        pause.exec();
        m_retryWait = nullptr;
        if (m_cancelled) {
            m_status = DownloadStatus::Cancelled;
            break;
        }
        // Back to Working before the second exchange.
        m_status = DownloadStatus::Working;
    }
    if (m_observer) {
        m_observer->downloadFinished();
        // Errors reach the observer only after downloadFinished, and not for a fetchBytes call
        // that turned reporting off.
        if (m_status == DownloadStatus::Failed && m_reportErrors)
            m_observer->downloadError(m_error);
    }
    return m_status == DownloadStatus::Done ? data : QByteArray();
}

} // namespace vgc
