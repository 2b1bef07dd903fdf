/*
 * Drives QtHttpTransport over loopback sockets and checks what each HttpResponse reports: status,
 * body, kind of error, redirects, time and size limits, and delivery into a sink. A test usually
 * gives a RawServer its canned reply, fills in an HttpRequest and hands it to run(), which waits
 * for the call to finish and returns its response. RawServer lives on the test's own thread, so it
 * answers only while an event loop turns there. Set the reply before calling run(), because the
 * server reads it as soon as a whole request has arrived.
 */
#include "LocalHttpServer.h"
#include "QtHttpTransport.h"
#include "RefusingPort.h"

#include <QBuffer>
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
    bool endless = false;   // answer 200 and stream a body without end
    QList<QByteArray> requests;
    // Bytes that stream() has queued, summed over all connections. endlessBodyStopsAtTheLimit()
    // reads it to tell who ended the transfer.
    qint64 streamed = 0;

    RawServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains the queue, so no connection is left waiting when several arrived before this
            // slot ran.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may come in several reads, so the bytes are gathered per socket
                    // until head and body are complete.
                    m_buffers[s] += s->readAll();
                    const QByteArray &buf = m_buffers[s];
                    const int headerEnd = buf.indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    // Header names may come in any case. Only this copy is lowered; the recorded
                    // request keeps its original bytes.
                    const QByteArray head = buf.left(headerEnd).toLower();
                    int length = 0;
                    const int cl = head.indexOf("content-length:");
                    // The 15 is the length of "content-length:". When this is the last header, no
                    // line break follows it in head, the computed count is negative and mid()
                    // takes the rest: "content-length: 12" gives " 12", trimmed to 12.
                    if (cl >= 0)
                        length = head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
                    if (buf.size() < headerEnd + 4 + length)
                        return;
                    // buf refers to the entry in m_buffers, so it is copied before the entry is
                    // removed and must not be used after that.
                    requests.append(buf);
                    m_buffers.remove(s);
                    if (endless) {
                        // With no Content-Length the body lasts until the connection closes, so
                        // the client cannot learn its size beforehand.
                        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                        stream(s);
                        // Each time the socket has passed bytes on, stream() gets the chance to
                        // queue the next chunk.
                        QObject::connect(s, &QTcpSocket::bytesWritten, s, [this, s] { stream(s); });
                    } else if (!reply.isEmpty()) {
                        // disconnectFromHost() closes only after the queued bytes are written, so
                        // the reply is not cut off.
                        s->write(reply);
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads back. Several servers
        // can therefore run side by side in one test.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path = QStringLiteral("/x")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    // Queues one 64 KiB chunk, and only when the socket has nothing left to write. A slow client
    // thus holds the server back, and streamed stays close to what was really taken. The cap of 1
    // GiB is reached after 16384 chunks.
    void stream(QTcpSocket *s)
    {
        // Bounded all the same, so a broken client cannot keep the test busy.
        if (s->bytesToWrite() > 0 || streamed >= (qint64(1) << 30))
            return;
        const QByteArray chunk(64 * 1024, 'x');
        streamed += s->write(chunk);
    }

    QTcpServer m_server;
    // Unfinished requests by socket; an entry goes once its request is complete.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A device that takes nothing.
class FullDevice : public QIODevice
{
public:
    // The device must be open for writing, or QIODevice::write() would refuse the data before
    // reaching writeData().
    FullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override
    {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

// Builds a reply whose Content-Length matches the body. The extra text lands just before the blank
// line, so it must be made of whole header lines that each end in "\r\n", such as "Location:
// /y\r\n".
QByteArray httpReply(int status, const QByteArray &reason, const QByteArray &body, const QByteArray &extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Sends the request and waits up to 20 seconds for finished(). The callback runs after the spy is
// attached, so a finish that it causes is recorded too. The call is destroyed on return; the
// response is handed back by value.
HttpResponse run(HttpTransport &t, const HttpRequest &req, std::function<void(HttpCall *)> whileRunning = {})
{
    std::unique_ptr<HttpCall> call(t.send(req));
    QSignalSpy spy(call.get(), &HttpCall::finished);
    if (whileRunning)
        whileRunning(call.get());
    // The call may already have ended inside the callback. Waiting then would sit out the full 20
    // seconds for a second signal.
    if (spy.isEmpty())
        spy.wait(20000);
    return call->response();
}

} // namespace

// Qt Test runs each slot as a test. A slot ending in _data fills the table for the slot it is
// named after, which then runs once per row.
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
        // Qt reports these as proxy or protocol errors; from the origin they are answers too.
        QTest::newRow("407 from the origin") << 407 << QByteArray("{\"error\":\"x\"}") << false;
        QTest::newRow("302 without Location") << 302 << QByteArray() << false; // Qt drops such a body
        QTest::newRow("307 without Location") << 307 << QByteArray() << false;
        QTest::newRow("304") << 304 << QByteArray() << false;
        QTest::newRow("300") << 300 << QByteArray("choices") << false;
        QTest::newRow("399") << 399 << QByteArray("x") << false;
    }
    // Any status is an HTTP answer with a readable body, not a transport failure.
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
        // error and succeeded() answer different questions: a 404 must give Error::None with
        // isHttp set, and still not count as a success.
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
        // The body must follow the blank line unchanged, with nothing after it.
        QVERIFY(raw.endsWith("\r\n\r\n{\"items\":[]}"));
    }

    void bodyCutShortIsATransportFailure()
    {
        RawServer server;
        // Declares 100 bytes, sends the 5 of "short" and closes. The status of 200 must not make
        // this a success.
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
        RefusingPort down;
        QVERIFY(down.isValid());
        QtHttpTransport t;
        HttpRequest req;
        req.url = down.url(QStringLiteral("/"));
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
        // Far below the 20 seconds in run(), so it is the transport's own timer that has to end
        // the call.
        req.timeoutMs = 300;
        QCOMPARE(run(t, req).error, HttpResponse::Error::Timeout);
    }

    // An answer that trickles in is never silent for the idle timeout; the
    // total deadline ends it all the same.
    void dripFedAnswerHitsTheTotalDeadline_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("download") << QByteArray("GET");
        QTest::newRow("upload") << QByteArray("PUT");
    }
    void dripFedAnswerHitsTheTotalDeadline()
    {
        QFETCH(QByteArray, method);
        LocalHttpServer server;
        // A piece every 50 ms is well inside the idle timeout of 400 ms set below, so only the
        // total of 1500 ms can end the call.
        server.dripIntervalMs = 50;
        server.drip(QStringLiteral("/slow"));
        QtHttpTransport t;
        HttpRequest req;
        req.url = QUrl(server.url(QStringLiteral("/slow")));
        req.method = method;
        if (method == "PUT")
            req.body = QByteArray(R"({"items":[]})");
        req.timeoutMs = 400;
        req.totalTimeoutMs = 1500;
        const HttpResponse r = run(t, req);
        QCOMPARE(r.error, HttpResponse::Error::Timeout);
        QVERIFY(r.body.isEmpty());
        // Eight intervals of 50 ms fill the 400 ms idle timeout. More than ten pieces show that
        // the call outlived it.
        QVERIFY2(server.dripped > 10, "the answer kept moving past the idle timeout");
    }

    void abortIsCancellation()
    {
        RawServer server;
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        // The server has no reply set, so no answer can get in ahead of the abort.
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
        // A failed response alone would not show that the token stayed here; the target must have
        // seen no request.
        QVERIFY(target.requests.isEmpty());
    }

    void redirectPolicies_data()
    {
        QTest::addColumn<bool>("noLessSafe");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin, to another port") << false << false << false;
        QTest::newRow("no less safe, to another port") << true << false << true;
        QTest::newRow("no less safe, endless loop") << true << true << false;
    }
    // Requests without credentials may follow a download host to its mirror.
    void redirectPolicies()
    {
        QFETCH(bool, noLessSafe);
        QFETCH(bool, loop);
        QFETCH(bool, followed);
        RawServer target;
        target.reply = httpReply(200, "OK", "moved body");
        RawServer origin;
        // The servers listen from construction on, so their ports are known before any reply is
        // set. In the loop case the origin redirects to its own address.
        const QUrl location = loop ? QUrl(QStringLiteral("http://localhost:%1/x").arg(origin.url().port())) : target.url();
        origin.reply = httpReply(302, "Found", "<p>moved</p>", "Location: " + location.toEncoded() + "\r\n");
        QtHttpTransport t;
        HttpRequest req;
        req.url = QUrl(QStringLiteral("http://localhost:%1/x").arg(origin.url().port()));
        // Otherwise the field keeps its default, so the first row tests the policy that a plain
        // request gets.
        if (noLessSafe)
            req.redirects = HttpRequest::Redirects::NoLessSafe;
        const HttpResponse r = run(t, req);
        QCOMPARE(r.succeeded(), followed);
        if (followed) {
            // The body must be the target's, without the "<p>moved</p>" that came with the
            // redirect.
            QCOMPARE(r.body, "moved body"_qba);
            QCOMPARE(target.requests.size(), 1);
        } else {
            QCOMPARE(r.error, HttpResponse::Error::Redirect);
            QVERIFY(!r.errorString.isEmpty());
        }
    }

    void bodyLimit_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fits");
        // The limit is inclusive: 1000 bytes pass a limit of 1000, and 1001 in the next row do
        // not.
        QTest::newRow("at the limit") << qint64(1000) << 1000 << true << 200 << true;
        QTest::newRow("declared past the limit") << qint64(1000) << 1001 << true << 200 << false;
        QTest::newRow("undeclared past the limit") << qint64(1000) << 5000 << false << 200 << false;
        // 400 bytes against a limit of 10: the outcome is TooLarge, although a 404 with a body
        // that fits is a normal answer.
        QTest::newRow("error bodies count too") << qint64(10) << 400 << false << 404 << false;
        // Taken in pieces, also the part still unread when the reply ends.
        QTest::newRow("many pieces, at the limit") << qint64(9 << 20) << (9 << 20) << true << 200 << true;
        QTest::newRow("many pieces, undeclared") << qint64(9 << 20) << (9 << 20) << false << 200 << true;
        QTest::newRow("many pieces, past the limit") << qint64(5 << 20) << (9 << 20) << false << 200 << false;
    }
    void bodyLimit()
    {
        QFETCH(qint64, limit);
        QFETCH(int, bodySize);
        QFETCH(bool, withLength);
        QFETCH(int, status);
        QFETCH(bool, fits);
        RawServer server;
        QByteArray body(bodySize, 'b');
        // Marks the start of each 4096-byte block with a letter: 'a' at 0, 'b' at 4096, and 'a'
        // again at 106496 after 26 blocks.
        for (int i = 0; i < bodySize; i += 4096)
            body[i] = char('a' + i / 4096 % 26); // a piece out of place would show
        server.reply = withLength ? httpReply(status, "X", body)
                                  : "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n\r\n" + body;
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        req.maxBodyBytes = limit;
        // The body arrives while this thread is busy, so much of it waits
        // unread when the reply ends.
        const HttpResponse r = run(t, req, [](HttpCall *call) {
            // Handles events in bursts of about 5 ms with 40 ms of sleep between them, until the
            // call says it is finished.
            while (!call->isFinished()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(40);
            }
        });
        if (fits) {
            QVERIFY(r.succeeded());
            QCOMPARE(r.body, body);
        } else {
            QCOMPARE(r.error, HttpResponse::Error::TooLarge);
            // The part taken before the limit was hit must not be passed off as a body.
            QVERIFY(r.body.isEmpty());
        }
    }

    // A host that never stops sending is cut off at the limit.
    void endlessBodyStopsAtTheLimit()
    {
        RawServer server;
        server.endless = true;
        QtHttpTransport t;
        HttpRequest req;
        req.url = server.url();
        req.maxBodyBytes = 1024 * 1024;
        const HttpResponse r = run(t, req);
        QCOMPARE(r.error, HttpResponse::Error::TooLarge);
        QVERIFY(r.body.isEmpty());
        // Below the server's own cap, so the client ended the transfer and the server did not
        // simply run dry.
        QVERIFY(server.streamed < (qint64(1) << 30));
    }

    void bodySink()
    {
        RawServer server;
        // 307203 bytes, too many for one small read. The "end" tail shows whether the last piece
        // reached the sink.
        const QByteArray body = QByteArray(300 * 1024, 'p') + "end";
        server.reply = httpReply(200, "OK", body);
        QtHttpTransport t;
        QBuffer sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        HttpRequest req;
        req.url = server.url();
        // The request holds a plain pointer, so the sink must outlive the call. It does, since
        // run() destroys the call before it returns.
        req.bodySink = &sink;
        const HttpResponse r = run(t, req);
        QVERIFY(r.succeeded());
        QVERIFY(r.body.isEmpty()); // not held in memory as well
        QCOMPARE(sink.data(), body);
    }

    void bodySinkThatFails()
    {
        RawServer server;
        server.reply = httpReply(200, "OK", "data");
        QtHttpTransport t;
        FullDevice sink;
        HttpRequest req;
        req.url = server.url();
        req.bodySink = &sink;
        const HttpResponse r = run(t, req);
        // The server's 200 arrived in full, yet a sink that refuses the data must turn the result
        // into an error.
        QCOMPARE(r.error, HttpResponse::Error::SinkWrite);
        QCOMPARE(r.errorString, QStringLiteral("No space left on device"));
    }
};

QTEST_GUILESS_MAIN(TestQtHttpTransport)
#include "tst_qthttptransport.moc"
