#pragma once

// A small HTTP (and HTTPS) server on 127.0.0.1 for download tests; it runs on the test's own
// thread, served while the client under test waits in its event loop.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vgc::test {

struct HttpRequest
{
    QByteArray method, path, version;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hang = false; // send the headers and the body so far, then nothing more
    bool noLength = false; // the body frames itself (chunked)

    HttpResponse &header(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
    static HttpResponse text(const QByteArray &body, const QByteArray &type = "text/html")
    {
        HttpResponse r;
        r.body = body;
        r.header("Content-Type", type);
        return r;
    }
    static HttpResponse redirect(const QByteArray &location)
    {
        HttpResponse r;
        r.status = 302;
        r.reason = "Found";
        r.header("Location", location);
        return r;
    }
    static HttpResponse notFound()
    {
        HttpResponse r;
        r.status = 404;
        r.reason = "Not Found";
        r.body = "missing";
        return r;
    }
};

class TestServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // Plain HTTP, or HTTPS with the given certificate and key.
    explicit TestServer(const QSslCertificate &cert = QSslCertificate(), const QSslKey &key = QSslKey())
    {
        if (!cert.isNull()) {
            auto *ssl = new QSslServer;
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(cert);
            conf.setPrivateKey(key);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(conf);
            m_server.reset(ssl);
            m_secure = true;
            QObject::connect(ssl, &QSslServer::errorOccurred, ssl, [](QSslSocket *, QAbstractSocket::SocketError) {});
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] { accept(); });
        m_server->listen(QHostAddress::LocalHost);
    }

    void route(const QByteArray &path, Handler h) { m_routes.insert(path, std::move(h)); }
    Handler handler(const QByteArray &path) const { return m_routes.value(path); }
    QString url(const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_secure ? QStringLiteral("https") : QStringLiteral("http")).arg(m_server->serverPort()).arg(path);
    }
    const QList<HttpRequest> &requests() const { return m_requests; }
    const HttpRequest &last() const { return m_requests.last(); }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                *buffer += s->readAll();
                serve(s, *buffer);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void serve(QTcpSocket *s, QByteArray &buffer)
    {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpRequest req;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            req.version = first.value(2);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = req.headers.value("content-length", "0").toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            req.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(req);

            QByteArray path = req.path;
            const qsizetype q = path.indexOf('?');
            const QByteArray bare = q < 0 ? path : path.left(q);
            const HttpResponse r = m_routes.contains(bare) ? m_routes[bare](req) : HttpResponse::notFound();
            QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
            bool hasLength = false;
            for (const auto &h : r.headers) {
                out += h.first + ": " + h.second + "\r\n";
                hasLength = hasLength || h.first.toLower() == "content-length";
            }
            if (!hasLength && !r.noLength)
                out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
            const bool close = req.headers.value("connection").toLower() == "close";
            if (close)
                out += "Connection: close\r\n";
            out += "\r\n" + r.body;
            s->write(out);
            if (r.hang)
                return;
            if (close) {
                s->disconnectFromHost();
                return;
            }
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_secure = false;
    QHash<QByteArray, Handler> m_routes;
    QList<HttpRequest> m_requests;
};

// Certificates made with openssl for one test run: an authority, a server certificate for
// 127.0.0.1 signed by it, and a self-signed one nobody trusts.
struct TestCertificates
{
    QSslCertificate ca, server, selfSigned;
    QSslKey serverKey, selfSignedKey;
    QString problem;

    static const TestCertificates &get()
    {
        static TestCertificates c = make();
        return c;
    }

private:
    static bool run(const QString &dir, std::initializer_list<const char *> list, QString &problem)
    {
        QStringList args;
        for (const char *a : list)
            args << QString::fromUtf8(a);
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            problem = QString::fromLocal8Bit(p.readAllStandardError());
            if (problem.isEmpty())
                problem = QStringLiteral("openssl did not run");
            return false;
        }
        return true;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static TestCertificates make()
    {
        TestCertificates c;
        QTemporaryDir tmp;
        const QString d = tmp.path();
        QFile ext(d + QStringLiteral("/ext.cnf"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
                const bool ok =
            run(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                    "/CN=Velmaris Test Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                c.problem)
            && run(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}, c.problem)
            && run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem",
                       "-days", "2", "-extfile", "ext.cnf"},
                   c.problem)
            && run(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                   c.problem);
        if (!ok)
            return c;
        c.ca = QSslCertificate(read(d + QStringLiteral("/ca.pem")));
        c.server = QSslCertificate(read(d + QStringLiteral("/server.pem")));
        c.serverKey = QSslKey(read(d + QStringLiteral("/server.key")), QSsl::Rsa);
        c.selfSigned = QSslCertificate(read(d + QStringLiteral("/self.pem")));
        c.selfSignedKey = QSslKey(read(d + QStringLiteral("/self.key")), QSsl::Rsa);
        return c;
    }
};

} // namespace vgc::test
