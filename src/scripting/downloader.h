#pragma once

// Page and picture downloads for scripts. The caller waits in a local event loop, so the
// program stays live while a page arrives and a Cancel can end the wait.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

class QEventLoop;
class QNetworkReply;
class QNetworkRequest;

namespace vgc {

class Settings;

// What the program shows while a request runs: the program implements it with its progress and
// message windows, the command line with standard error.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;
    // `caption` says what is fetched; when `cancellable` the front end offers a Cancel that calls
    // Downloader::cancel().
    virtual void downloadStarted(const QString &caption, bool cancellable) = 0;
    // The client's state in words, and the body bytes received so far.
    virtual void downloadProgress(const QString &status, qint64 bytes) = 0;
    virtual void downloadFinished() = 0;
    // A failed request; the script goes on with an empty result.
    virtual void downloadError(const QString &message) = 0;
};

// The progress window's words for a request; the front end gives them in the user's language.
// "%d" in Downloading stands for the bytes received so far.
struct DownloadTexts
{
    QString FetchingData = QStringLiteral("Importing data from internet...");
    QString FetchingPicture = QStringLiteral("Importing picture from internet...");
    QString Downloading = QStringLiteral("Downloading: %d bytes");
};

// Proxy and connection preferences (Options/Scripting/Proxy).
struct ConnectionOptions
{
    bool UseProxy = false;
    QString Server;
    int Port = 8080;
    QString Username, Password;
    bool HTTP10 = false;
    bool KeepConnection = false;

    static ConnectionOptions fromSettings(Settings &settings);
};

enum class DownloadStatus { Waiting = 0, Working = 1, Done = 2, Failed = 3, Cancelled = 4 };

// One client for a scripting session: cookies that servers set are kept for its life.
class Downloader : public QObject
{
public:
    static constexpr qint64 DefaultMaxBody = 64 * 1024 * 1024;
    static constexpr qint64 kReadAhead = 1024 * 1024;

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    void setOptions(const ConnectionOptions &options) { m_options = options; }
    const ConnectionOptions &options() const { return m_options; }
    void setObserver(DownloadObserver *observer) { m_observer = observer; }
    void setTexts(const DownloadTexts &texts) { m_texts = texts; }
    // Certificates trusted on top of the system's store (tests use their own authority).
    void addCaCertificates(const QList<QSslCertificate> &certificates);
    void setMaxBodySize(qint64 bytes) { m_maxBody = bytes; }
    void setReadTimeout(int ms) { m_readTimeout = ms; }

    // GET as text (UTF-8, CR LF line ends). `cookies` replaces any Cookie header of earlier
    // requests; empty removes it.
    QByteArray fetchText(const QString &address, const QString &referer = QString(), const QString &cookies = QString());
    // POST of `params` (name=value lines) as text. A Cookie header set by fetchText is sent again.
    QByteArray postForm(const QString &address, const QString &params, const QString &contentType, const QString &referer,
                        bool keepProtocol, bool encodeParams);
    // GET of raw bytes (pictures); empty when the request failed. Without `reportErrors` a
    // failure is not shown (a picture that may not exist).
    QByteArray fetchBytes(const QString &address, const QString &referer = QString(), bool reportErrors = true);

    // Headers sent with every following page request (not pictures), in the order set (APIs that want a key or a
    // token in a header); an empty value removes one. False for a name or value that would
    // break the request apart.
    bool setRequestHeader(const QByteArray &name, const QByteArray &value);
    void clearRequestHeaders() { m_extraHeaders.clear(); }

    // A server that answers 429 (too many requests) is asked once more after the wait its
    // Retry-After names, at most this long (a bare 429 waits kDefaultRetryWait).
    static constexpr int kMaxRetryWaitSeconds = 10;
    static constexpr int kDefaultRetryWaitSeconds = 2;
    // Seconds to wait for a Retry-After value (seconds or an HTTP date), within the bounds above.
    static int retryWaitSeconds(const QByteArray &retryAfter);

    // Ends the request in progress (or the wait before its retry): the caller gets an empty
    // result and no error.
    void cancel();
    bool busy() const { return !m_reply.isNull(); }
    DownloadStatus lastStatus() const { return m_status; }
    const QString &lastError() const { return m_error; }
    // The HTTP status of the last answer; 0 when none came.
    int lastHttpStatus() const { return m_httpStatus; }

    static QByteArray userAgent();
    // The POST body: lines joined with "&", values encoded when asked.
    static QByteArray formBody(const QString &params, bool encodeParams);
    // The body as UTF-8: the declared charset (header, else a <meta> in the first 4 KB), else
    // UTF-8 when valid, else Windows-1252.
    static QByteArray toUtf8(const QByteArray &body, const QByteArray &contentType);
    // Every CR LF, LF or CR made CR LF.
    static QByteArray normalizeLineBreaks(const QByteArray &text);

private:
    enum class Kind { Text, Bytes, Post };
    QByteArray perform(Kind kind, QNetworkRequest &request, const QByteArray &body, QByteArray *contentType);
    QByteArray exchange(Kind kind, QNetworkRequest &request, const QByteArray &body, QByteArray &data, QByteArray *contentType);
    void prepare(QNetworkRequest &request, const QString &referer, bool close, bool withScriptHeaders = true) const;

    QNetworkAccessManager m_nam;
    ConnectionOptions m_options;
    DownloadObserver *m_observer = nullptr;
    DownloadTexts m_texts;
    QList<QSslCertificate> m_extraCas;
    QByteArray m_cookieHeader;
    QList<QPair<QByteArray, QByteArray>> m_extraHeaders;
    QEventLoop *m_retryWait = nullptr;
    int m_httpStatus = 0;
    bool m_reportErrors = true;
    QPointer<QNetworkReply> m_reply;
    qint64 m_maxBody = DefaultMaxBody;
    int m_readTimeout = 60000;
    bool m_cancelled = false;
    bool m_tooLarge = false;
    DownloadStatus m_status = DownloadStatus::Waiting;
    QString m_error;
};

} // namespace vgc
