#include "QtHttpTransport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

namespace {

// A loopback server that answers each connection with a canned reply (or
// nothing at all) and records the raw request it read.
class RawServer : public QObject
{
public:
    QByteArray reply;       // empty: never answer
    QList<QByteArray> requests;

    RawServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_buffers[s] += s->readAll();
                    const QByteArray &buf = m_buffers[s];
                    const int headerEnd = buf.indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray head = buf.left(headerEnd).toLower();
                    int length = 0;
                    const int cl = head.indexOf("content-length:");
                    if (cl >= 0)
                        length = head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
                    if (buf.size() < headerEnd + 4 + length)
                        return;
                    requests.append(buf);
                    m_buffers.remove(s);
                    if (!reply.isEmpty()) {
                        s->write(reply);
                        s->disconnectFromHost();
                    }
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path = QStringLiteral("/x")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QByteArray httpReply(int status, const QByteArray &reason, const QByteArray &body, const QByteArray &extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

HttpResponse run(HttpTransport &t, const HttpRequest &req, std::function<void(HttpCall *)> whileRunning = {})
{
    std::unique_ptr<HttpCall> call(t.send(req));
    QSignalSpy spy(call.get(), &HttpCall::finished);
    if (whileRunning)
        whileRunning(call.get());
    if (spy.isEmpty())
        spy.wait(20000);
    return call->response();
}

} // namespace

class TestQtHttpTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("200") << 200 << QByteArray("{\"a\":1}") << true;
        QTest::newRow("204 empty") << 204 << QByteArray() << true;
        QTest::newRow("400 JSON") << 400 << QByteArray("{\"error\":\"sms_cooldown\"}") << false;
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"unauthorized\"}") << false;
        QTest::newRow("404 empty") << 404 << QByteArray() << false;
        QTest::newRow("409") << 409 << QByteArray("{\"error\":\"phone_already_registered\"}") << false;
        QTest::newRow("500 HTML") << 500 << QByteArray("<html>oops</html>") << false;
        QTest::newRow("503") << 503 << QByteArray("x") << false;
    }
    // 4xx/5xx are HTTP answers with a readable body, not transport failures.
    void statusAndBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeded);
        RawServer server;
        server.reply = httpReply(status, "X", body);
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        const HttpResponse r = run(t, req);
        QCOMPARE(r.error, HttpResponse::Error::None);
        QVERIFY(r.isHttp);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        QCOMPARE(r.succeeded(), succeeded);
    }

    void sendsMethodHeadersAndBody()
    {
        RawServer server;
        server.reply = httpReply(200, "OK", "{}");
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url(QStringLiteral("/v1/clipboard"));
        req.method = "PUT";
        req.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer abc"}};
        req.body = QByteArray("{\"items\":[]}");
        QVERIFY(run(t, req).succeeded());
        QCOMPARE(server.requests.size(), 1);
        const QByteArray raw = server.requests.first();
        QVERIFY(raw.startsWith("PUT /v1/clipboard HTTP/1.1\r\n"));
        QVERIFY(raw.contains("Authorization: Bearer abc\r\n"));
        QVERIFY(raw.endsWith("\r\n\r\n{\"items\":[]}"));
    }

    void bodyCutShortIsATransportFailure()
    {
        RawServer server;
        server.reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort";
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        const HttpResponse r = run(t, req);
        QVERIFY(r.error != HttpResponse::Error::None);
        QVERIFY(!r.succeeded());
    }

    void connectionRefused()
    {
        quint16 port;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QtHttpTransport t;
        HttpRequest req;
        req.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        const HttpResponse r = run(t, req);
        QCOMPARE(r.error, HttpResponse::Error::Connection);
        QVERIFY(!r.isHttp);
    }

    void stalledTransferTimesOut()
    {
        RawServer server; // never answers
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        req.timeoutMs = 300;
        QCOMPARE(run(t, req).error, HttpResponse::Error::Timeout);
    }

    void abortIsCancellation()
    {
        RawServer server;
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        const HttpResponse r = run(t, req, [](HttpCall *c) { c->abort(); });
        QCOMPARE(r.error, HttpResponse::Error::Cancelled);
    }

    // The token must not follow a redirect to another origin.
    void crossOriginRedirectIsNotFollowed()
    {
        RawServer target;
        target.reply = httpReply(200, "OK", "secret");
        RawServer origin;
        origin.reply = httpReply(302, "Found", {}, "Location: " + target.url().toEncoded() + "\r\n");
        QtHttpTransport t;
        HttpRequest req;
        req.url = QUrl(QStringLiteral("http://localhost:%1/x").arg(origin.url().port()));
        req.headers = {{"Authorization", "Bearer abc"}};
        const HttpResponse r = run(t, req);
        QVERIFY(!r.succeeded());
        QVERIFY(target.requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQtHttpTransport)
#include "tst_qthttptransport.moc"
