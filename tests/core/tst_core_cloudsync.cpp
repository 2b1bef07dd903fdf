#include "ClipboardItemCodec.h"
#include "CloudSync.h"
#include "CoreTestSupport.h"
#include "LocalHttpServer.h"
#include "RefusingPort.h"
#include "UnconfirmedChanges.h"

#include <QtTest>

namespace {
const QString phoneA = QStringLiteral("13800000031");
const QString phoneB = QStringLiteral("13800000032");

// `prefix 0` made at `newest`, each next one `apartSecs` earlier.
QList<ClipboardItem> numbered(const QString &prefix, int count,
                              const QDateTime &newest = QDateTime::currentDateTimeUtc(), int apartSecs = 1)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i)
        items.append(textItem(prefix + QString::number(i), newest.addSecs(-qint64(i) * apartSecs)));
    return items;
}

// "shared 3" .. "shared 7" and the like, as described().
QStringList series(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}

// A list entry by entry: its title, then the states set on it.
QStringList described(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        QString line = o.value("title").toString();
        if (o.value("favorite").toBool())
            line += " fav";
        if (o.value("pinned").toBool())
            line += " pinned";
        if (!o.value("note").toString().isEmpty())
            line += " note:" + o.value("note").toString();
        out << line;
    }
    return out;
}

QStringList described(const QList<ClipboardItem> &items)
{
    return described(ClipboardItem::listToJson(items));
}

QStringList describedFile(const QString &path)
{
    return described(QJsonDocument::fromJson(readFile(path)).array());
}

// One thing the user does, written "copy:TEXT", "favorite:TITLE",
// "pin:TITLE", "note:TITLE=NOTE" or "delete:TITLE"; at once, without
// waiting for the event loop.
bool act(StoreHarness &h, const QString &step)
{
    const QString verb = step.section(':', 0, 0);
    const QString rest = step.section(':', 1);
    if (verb == "copy") {
        h.clipboard.setText(rest);
        h.store->pollPasteboardNow();
        return !h.store->items().isEmpty() && h.store->items().first().title() == rest;
    }
    const QString title = verb == "note" ? rest.section('=', 0, 0) : rest;
    const auto entry = std::find_if(h.store->items().cbegin(), h.store->items().cend(),
                                    [&](const ClipboardItem &i) { return i.title() == title; });
    if (entry == h.store->items().cend())
        return false;
    const ClipboardItem item = *entry;
    if (verb == "favorite")
        h.store->toggleFavorite(item);
    else if (verb == "pin")
        h.store->togglePinned(item);
    else if (verb == "note")
        h.store->setNote(rest.section('=', 1), item);
    else if (verb == "delete")
        h.store->deleteItem(item);
    else
        return false;
    return true;
}

} // namespace

class TestCoreCloudSync : public QObject
{
    Q_OBJECT

    // Signed in to A with `local` in A's history file, and `cloud` as A's cloud list.
    std::unique_ptr<StoreHarness> signedIn(const QList<ClipboardItem> &local, const QList<ClipboardItem> &cloud)
    {
        auto h = std::make_unique<StoreHarness>();
        if (!h->startSignedIn(phoneA))
            return nullptr;
        writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(local));
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(cloud));
        h->cloud->clearReceivedRequests();
        if (!h->login(phoneA))
            return nullptr;
        return h;
    }

    // Signed in to A, with A's history and cloud list both `shared 0`, `shared 1`.
    std::unique_ptr<StoreHarness> inStep()
    {
        const QList<ClipboardItem> shared = numbered("shared ", 2);
        auto h = signedIn(shared, shared);
        if (!h || !h->settle() || h->requests("PUT") != 0)
            return nullptr;
        return h;
    }

    // A's cloud list becomes `cloud`; A signs in again and, while its pull is
    // held back, `steps` are done.
    static bool actWhilePulling(StoreHarness &h, const QList<ClipboardItem> &cloud, const QStringList &steps)
    {
        if (!h.cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(cloud)))
            return false;
        h.http.hold = isPull;
        if (!h.login(phoneA) || h.http.heldCount() != 1)
            return false;
        h.cloud->clearReceivedRequests();
        for (const QString &step : steps) {
            if (!act(h, step)) {
                qWarning("could not %s", qPrintable(step));
                return false;
            }
        }
        return true;
    }

    // Lets the held pull answer, and waits for the one upload it leads to.
    static bool answerThePull(StoreHarness &h)
    {
        h.http.releaseAll();
        return QTest::qWaitFor([&] { return h.requests("PUT") == 1; }, 5000) && h.settle();
    }

    // Quits and starts again on the same files, with the stored session;
    // `edit` changes the requests of the new run.
    static bool restart(StoreHarness &h, std::function<void(HttpRequest &)> edit = nullptr)
    {
        h.store.reset();
        if (!h.settle()) // the requests it cancelled have ended
            return false;
        h.auth.reset();
        h.http.edit = std::move(edit);
        h.http.releaseAll();
        h.cloud->setUploadFault(DevCloudServer::UploadFault::None);
        h.cloud->clearReceivedRequests();
        h.start();
        return QTest::qWaitFor([&] { return h.auth->currentUser().has_value(); }, 10000) && h.settle();
    }

private Q_SLOTS:
    void emptyCloudListTakesTheLocalHistory()
    {
        auto h = signedIn(numbered("local ", 3), {});
        QVERIFY(h);
        QTRY_COMPARE(h->requests("PUT"), 1);
        QCOMPARE(titles(h->lastPutItems()), titles(numbered("local ", 3)));
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), QStringList({"local 0", "local 1", "local 2"}));
        QCOMPARE(titles(h->store->items()), QStringList({"local 0", "local 1", "local 2"}));
    }

    // The pull's upload to an empty cloud does not wait for the push delay:
    // it is on its way before a timer started at the GET's answer runs out,
    // one far shorter than the delay.
    void emptyCloudListIsAnsweredAtOnce()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 3))));
        QObject context;
        std::optional<int> putsAtReference;
        h->http.onSend = [&](const QByteArray &name, HttpCall *call) {
            if (name != "GET /v1/clipboard")
                return;
            QObject::connect(call, &HttpCall::finished, &context, [&] {
                QTimer::singleShot(CloudSync::pushDelayMs / 2, Qt::PreciseTimer, &context,
                                   [&] { putsAtReference = h->sentCount("PUT /v1/clipboard"); });
            });
        };
        h->http.sent.clear();
        QVERIFY(h->login(phoneA));
        QTRY_VERIFY(putsAtReference.has_value());
        QCOMPARE(*putsAtReference, 1);
        QCOMPARE(titles(h->lastPutItems()), titles(numbered("local ", 3)));
    }

    void cloudListReplacesTheHistory()
    {
        QList<ClipboardItem> cloud = numbered("cloud ", 2);
        cloud[0].setFavorite(true);
        cloud[1].setPinned(true);
        cloud[1].setNote("remember");
        auto h = signedIn(numbered("local ", 3), cloud);
        QVERIFY(h);
        QCOMPARE(h->store->items(), cloud);
        QCOMPARE(ClipboardItem::listFromJsonBytes(readFile(h->historyFile())), cloud);
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 0);
    }

    void refusedAnswersChangeNothing_data()
    {
        QTest::addColumn<bool>("badEntry");
        QTest::addColumn<bool>("badToken");
        QTest::newRow("second entry without title") << true << false;
        QTest::newRow("401") << false << true;
    }

    void refusedAnswersChangeNothing()
    {
        QFETCH(bool, badEntry);
        QFETCH(bool, badToken);
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        const QList<ClipboardItem> local = numbered("local ", 2);
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(local)));
        if (badEntry) {
            QJsonArray items = ClipboardItem::listToJson(numbered("cloud ", 2));
            QJsonObject second = items[1].toObject();
            second.remove("title");
            items[1] = second;
            h->cloud->setClipboardItems(phoneA, items);
        }
        if (badToken) {
            h->http.edit = [](HttpRequest &r) {
                if (isPull(r))
                    r.headers = {{"Authorization", "Bearer wrong"}, {"Accept", "application/json"}};
            };
        }
        h->cloud->clearReceivedRequests();
        QVERIFY(h->login(phoneA));
        QCOMPARE(h->requests("GET"), 1);
        QCOMPARE(h->store->items(), local);
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 0);
        QVERIFY(h->auth->currentUser().has_value());
    }

    // A history file that did not load leaves only what is captured since:
    // uploaded before the cloud's list is known, it would replace that list.
    void unreadableHistoryIsNotUploadedWhileTheCloudIsUnknown_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("cloud list does not decode") << "undecodable";
        QTest::newRow("401") << "401";
        QTest::newRow("404") << "404";
        QTest::newRow("service down") << "down";
    }

    void unreadableHistoryIsNotUploadedWhileTheCloudIsUnknown()
    {
        QFETCH(QString, failure);
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QJsonArray cloud = ClipboardItem::listToJson(numbered("cloud ", 2));
        if (failure == "undecodable") {
            QJsonObject second = cloud[1].toObject();
            second.remove("title");
            cloud[1] = second;
        }
        QVERIFY(h->cloud->setClipboardItems(phoneA, cloud));
        h->http.edit = [failure](HttpRequest &r) {
            if (!isPull(r))
                return;
            if (failure == "401")
                r.headers = {{"Authorization", "Bearer wrong"}, {"Accept", "application/json"}};
            else if (failure == "404")
                r.url.setPath("/v1/clipboard-gone");
            else if (failure == "down")
                r.url.setPort(1);
        };
        QVERIFY(writeFile(h->historyFile(), "{broken"));
        h->cloud->clearReceivedRequests();
        QVERIFY(h->login(phoneA));
        QVERIFY(h->store->items().isEmpty());

        QVERIFY(h->copyText("captured"));
        QVERIFY(!h->store->flushPendingUpload()); // no upload waiting
        QVERIFY(h->settle());
        QCOMPARE(h->requests("PUT"), 0);
        QCOMPARE(*h->cloud->clipboardItems(phoneA), cloud);
        // The capture is kept locally all the same.
        QCOMPARE(titles(h->store->items()), QStringList{"captured"});
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h->historyFile()))), QStringList{"captured"});
    }

    // Once the cloud's list has arrived, saves upload as usual.
    void unreadableHistoryUploadsOnceTheCloudAnswered_data()
    {
        QTest::addColumn<QStringList>("cloud");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty cloud") << QStringList() << QStringList{"captured"};
        QTest::newRow("cloud list") << QStringList{"cloud 0", "cloud 1"} << QStringList{"captured", "cloud 0", "cloud 1"};
    }

    void unreadableHistoryUploadsOnceTheCloudAnswered()
    {
        QFETCH(QStringList, cloud);
        QFETCH(QStringList, expected);
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QVERIFY(h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", cloud.size()))));
        QVERIFY(writeFile(h->historyFile(), "{broken"));
        h->http.hold = isPull;
        QVERIFY(h->login(phoneA));
        h->cloud->clearReceivedRequests();
        QVERIFY(h->copyText("captured"));
        QVERIFY(!h->store->flushPendingUpload());

        h->http.releaseAll();
        QTRY_COMPARE(titles(h->store->items()), expected);
        QTRY_COMPARE_WITH_TIMEOUT(titles(*h->cloud->clipboardItems(phoneA)), expected, 10000);
        QVERIFY(h->settle());
        QCOMPARE(h->requests("PUT"), 1);
    }

    void quickSavesGiveOneUpload()
    {
        auto h = signedIn({}, {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->cloud->clearReceivedRequests();
        for (const char *text : {"one", "two", "three"}) {
            QVERIFY(h->copyText(text));
            QTest::qWait(300);
        }
        QTRY_COMPARE(h->requests("PUT"), 1);
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 1);
        QCOMPARE(titles(h->lastPutItems()), QStringList({"three", "two", "one"}));
    }

    // Saves replace the waiting upload; the last one goes out its delay after
    // the last save, with the history of that save. Every step runs on a
    // timer started from the one before, and Qt runs due timers in the order
    // they fall due, so a loaded machine shifts the steps but not their order.
    void uploadWaitsItsDelayAfterTheLastSave()
    {
        auto h = signedIn(numbered("local ", 3), {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->http.sent.clear();
        h->cloud->clearReceivedRequests();
        const QString put = QStringLiteral("PUT /v1/clipboard");
        QObject context;
        QList<ClipboardItem> lastSave;
        std::optional<int> putsBeforeTheDelay;
        std::optional<int> putsAfterTheDelay;
        const auto later = [&](int ms, std::function<void()> step) {
            QTimer::singleShot(ms, Qt::PreciseTimer, &context, std::move(step));
        };

        h->store->toggleFavorite(h->store->items().at(0));
        later(300, [&] {
            h->store->togglePinned(h->store->items().at(1));
            later(300, [&] {
                // Started before the save: falls due before its upload could.
                later(CloudSync::pushDelayMs - 100, [&] { putsBeforeTheDelay = h->sentCount(put.toUtf8()); });
                h->store->setNote(QStringLiteral("third"), h->store->items().at(2));
                lastSave = h->store->items();
                later(CloudSync::pushDelayMs + 200, [&] { putsAfterTheDelay = h->sentCount(put.toUtf8()); });
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(putsAfterTheDelay.has_value(), 20000);
        QCOMPARE(*putsBeforeTheDelay, 0);
        QCOMPARE(*putsAfterTheDelay, 1);
        QVERIFY(h->settle());
        QCOMPARE(h->lastPutItems(), ClipboardItem::listToJson(lastSave));
        QVERIFY(h->lastPutItems().at(2).toObject().value("note") == QStringLiteral("third"));
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 1);
    }

    void uploadsCarryAtMost500()
    {
        auto h = signedIn(numbered("local ", 520), {});
        QVERIFY(h);
        QTRY_COMPARE(h->requests("PUT"), 1);
        const QJsonArray sent = h->lastPutItems();
        QCOMPARE(sent.size(), 500);
        QCOMPARE(sent.last().toObject().value("title").toString(), QStringLiteral("local 499"));
        QCOMPARE(h->store->items().size(), 520);
    }

    void pullTakesLongListsWhole()
    {
        auto h = signedIn({}, numbered("cloud ", 520));
        QVERIFY(h);
        QCOMPARE(h->store->items().size(), 520);
    }

    void lateAnswerAfterSignOutChangesNothing()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        const QByteArray fileA = ClipboardItem::listToJsonBytes(numbered("mine ", 1));
        QVERIFY(writeFile(h->historyFile(), fileA));
        const QString dirA = h->accountDir();
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 2)));
        h->http.hold = isPull;
        QVERIFY(h->login(phoneA));
        QCOMPARE(h->http.heldCount(), 1);

        h->auth->logout();
        QVERIFY(h->settle());
        h->http.releaseAll();
        QVERIFY(h->settle());
        QVERIFY(h->store->items().isEmpty());
        QCOMPARE(readFile(dirA + "/clipboard-items.json"), fileA);
        QVERIFY(!QFileInfo::exists(h->root() + "/guest"));
    }

    void lateAnswerAfterAnotherSignInChangesNothing()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        const QString dirA = h->accountDir();
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("A cloud ", 2)));
        h->http.hold = isPull;
        QVERIFY(h->login(phoneA));
        QCOMPARE(h->http.heldCount(), 1);
        QVERIFY(h->http.cancelled.isEmpty());
        QVERIFY(h->login(phoneB));
        // The second reload's pull cancelled the first.
        QCOMPARE(h->http.heldCount(), 1);
        QCOMPARE(h->http.cancelled, QList<QByteArray>{"GET /v1/clipboard"});
        h->http.releaseAll();
        QVERIFY(h->settle());
        QVERIFY(h->store->items().isEmpty());
        QVERIFY(!readFile(h->historyFile()).contains("A cloud"));
        QTRY_COMPARE(h->cloud->clipboardItems(phoneB)->size(), 0);
        QVERIFY(!readFile(dirA + "/clipboard-items.json").contains("A cloud"));
    }

    void capturesDuringAPullStayInFront()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 2)));
        h->http.hold = isPull;
        QVERIFY(h->login(phoneA));
        h->cloud->clearReceivedRequests();
        QVERIFY(h->copyText("captured meanwhile"));
        // The upload's delay ends while the pull is outstanding: it waits.
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 0);
        h->http.releaseAll();
        QTRY_COMPARE(titles(h->store->items()), QStringList({"captured meanwhile", "cloud 0", "cloud 1"}));
        h->store->flushFiles();
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h->historyFile()))),
                 QStringList({"captured meanwhile", "cloud 0", "cloud 1"}));
        QTRY_COMPARE(titles(*h->cloud->clipboardItems(phoneA)), QStringList({"captured meanwhile", "cloud 0", "cloud 1"}));
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 1);
    }

    void editDuringAPullIsNotUploadedOverTheCloud()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 2))));
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 2)));
        h->http.hold = isPull;
        QVERIFY(h->login(phoneA));
        h->cloud->clearReceivedRequests();
        h->store->toggleFavorite(h->store->items().first());
        QTest::qWait(1000);
        h->http.releaseAll();
        QVERIFY(h->settle());
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 0);
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), QStringList({"cloud 0", "cloud 1"}));
    }

    // A pull that never completes (an answer trickling in, or one without end)
    // is given up: the local history stays, and what is captured meanwhile is
    // uploaded once the pull has failed, so the next sign-in does not bring
    // back the older cloud list in its place.
    void slowOrHugePullFailsAndLaterCapturesGoUp_data()
    {
        QTest::addColumn<bool>("huge");
        QTest::newRow("answer trickling in") << false;
        QTest::newRow("answer above 64 MiB") << true;
    }
    void slowOrHugePullFailsAndLaterCapturesGoUp()
    {
        QFETCH(bool, huge);
        LocalHttpServer slow;
        if (huge)
            slow.endless(QStringLiteral("/v1/clipboard"));
        else
            slow.drip(QStringLiteral("/v1/clipboard"));
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 2))));
        h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 2)));
        h->auth->setTotalDeadlineCapForTesting(2000);
        const QUrl slowUrl(slow.url(QStringLiteral("/v1/clipboard")));
        h->http.edit = [slowUrl](HttpRequest &r) {
            if (isPull(r))
                r.url = slowUrl;
        };
        h->auth->login(phoneA, h->password);
        QTRY_VERIFY(slow.requestedPaths.contains(QStringLiteral("/v1/clipboard")));
        QVERIFY(h->copyText("captured meanwhile"));
        const QStringList expected{"captured meanwhile", "local 0", "local 1"};
        QTRY_COMPARE_WITH_TIMEOUT(titles(*h->cloud->clipboardItems(phoneA)), expected, 20000);
        QCOMPARE(titles(h->store->items()), expected);
        QCOMPARE(titles(*ClipboardItem::listFromJsonBytes(readFile(h->historyFile()))), expected);
        QVERIFY(h->settle());
        QVERIFY(h->auth->currentUser().has_value());
        if (huge)
            QVERIFY2(slow.streamed < qint64(80) * 1024 * 1024, "the answer was read past its bound");
    }

    // An upload whose answer trickles in ends at its deadline; a sign-out
    // waiting for it then goes ahead.
    void slowUploadEndsAndTheSignOutGoesAhead()
    {
        LocalHttpServer slow;
        slow.drip(QStringLiteral("/v1/clipboard"));
        auto h = signedIn({}, {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->auth->setTotalDeadlineCapForTesting(2000);
        const QUrl slowUrl(slow.url(QStringLiteral("/v1/clipboard")));
        h->http.edit = [slowUrl](HttpRequest &r) {
            if (r.method == "PUT")
                r.url = slowUrl;
        };
        h->http.sent.clear();
        QVERIFY(h->copyText("last words"));
        QTRY_VERIFY(h->http.sent.contains("PUT /v1/clipboard"));
        QTest::qWait(500); // its answer is trickling in
        QVERIFY(slow.dripped > 0);
        h->http.sent.clear();
        h->auth->logout();
        QTRY_COMPARE_WITH_TIMEOUT(h->http.sent, QList<QByteArray>{"POST /v1/auth/logout"}, 20000);
        QVERIFY(h->settle());
    }

    void signOutSendsTheWaitingUploadFirst()
    {
        auto h = signedIn({}, {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->cloud->clearReceivedRequests();
        QVERIFY(h->copyText("last words"));
        h->http.sent.clear();
        h->auth->logout();
        // The sign-out notice revokes the token: it waits for the upload.
        QCOMPARE(h->http.sent, (QList<QByteArray>{"PUT /v1/clipboard"}));
        QTRY_COMPARE(h->http.sent, (QList<QByteArray>{"PUT /v1/clipboard", "POST /v1/auth/logout"}));
        QVERIFY(h->settle());
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), QStringList{"last words"});
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 1);
    }

    // An upload already sent (a push whose delay ended, or the pull's own
    // upload to an empty cloud) is waited for too.
    void signOutWaitsForAnUploadOnItsWay_data()
    {
        QTest::addColumn<bool>("fromPull");
        QTest::newRow("push") << false;
        QTest::newRow("pull's upload") << true;
    }

    void signOutWaitsForAnUploadOnItsWay()
    {
        QFETCH(bool, fromPull);
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        const auto isUpload = [](const HttpRequest &r) { return r.method == "PUT"; };
        QStringList expected;
        if (fromPull) {
            QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 3))));
            h->http.hold = isUpload;
            QVERIFY(h->login(phoneA));
            expected = titles(numbered("local ", 3));
        } else {
            h->http.hold = isUpload;
            QVERIFY(h->copyText("last words"));
            expected = QStringList{"last words"};
        }
        QTRY_COMPARE_WITH_TIMEOUT(h->http.heldCount(), 1, 10000);
        QVERIFY(h->http.sent.contains("PUT /v1/clipboard"));
        QVERIFY(!h->store->flushPendingUpload());

        h->http.sent.clear();
        h->auth->logout();
        QVERIFY(h->settle()); // the reload has run
        QCOMPARE(h->http.sent, QList<QByteArray>());
        QCOMPARE(h->http.heldCount(), 1);
        h->http.releaseAll();
        QTRY_COMPARE(h->http.sent, QList<QByteArray>{"POST /v1/auth/logout"});
        QVERIFY(h->settle());
        QVERIFY(h->http.cancelled.isEmpty());
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), expected);
    }

    // What a sign-out that waits for the flushed upload achieves.
    void flushedUploadLandsBeforeTheTokenIsRevoked()
    {
        auto h = signedIn({}, {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->cloud->clearReceivedRequests();
        QVERIFY(!h->store->flushPendingUpload());
        QVERIFY(h->copyText("last words"));
        QPointer<AuthRequest> upload = h->store->flushPendingUpload();
        QVERIFY(upload);
        bool ok = false;
        upload->then(upload, [&](const AuthResult &r) { ok = r.succeeded(); });
        QTRY_VERIFY(!upload);
        QVERIFY(ok);
        h->auth->logout();
        QVERIFY(h->settle());
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), QStringList{"last words"});
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 1);
    }

    // Whatever kept an upload from being answered with success, the next
    // start's pull keeps what was done here and adds what another machine
    // sent meanwhile, and uploads the result once.
    void changesTheCloudNeverConfirmedSurviveTheNextStart_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const QString elsewhere = "elsewhere";
        QTest::newRow("network down: two captures")
            << "down" << QStringList{"copy:offline 1", "copy:offline 2"}
            << QStringList{elsewhere, "offline 2", "offline 1", "shared 0", "shared 1"};
        QTest::newRow("network down: favourite")
            << "down" << QStringList{"favorite:shared 1"} << QStringList{elsewhere, "shared 0", "shared 1 fav"};
        QTest::newRow("network down: pin")
            << "down" << QStringList{"pin:shared 0"} << QStringList{elsewhere, "shared 0 pinned", "shared 1"};
        QTest::newRow("network down: note") << "down" << QStringList{"note:shared 1=offline note"}
                                            << QStringList{elsewhere, "shared 0", "shared 1 note:offline note"};
        QTest::newRow("network down: delete")
            << "down" << QStringList{"delete:shared 0"} << QStringList{elsewhere, "shared 1"};
        QTest::newRow("answered 500: capture, then its favourite")
            << "500" << QStringList{"copy:captured", "favorite:captured"}
            << QStringList{elsewhere, "captured fav", "shared 0", "shared 1"};
        QTest::newRow("timed out: note and delete")
            << "timeout" << QStringList{"note:shared 0=later", "delete:shared 1"}
            << QStringList{elsewhere, "shared 0 note:later"};
        QTest::newRow("quit within the upload delay: pin and capture")
            << "quit" << QStringList{"pin:shared 1", "copy:captured"}
            << QStringList{elsewhere, "captured", "shared 0", "shared 1 pinned"};
        QTest::newRow("quit while the pull was outstanding: capture and favourite")
            << "slow pull" << QStringList{"copy:captured", "favorite:shared 0"}
            << QStringList{elsewhere, "captured", "shared 0 fav", "shared 1"};
    }

    void changesTheCloudNeverConfirmedSurviveTheNextStart()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        auto h = inStep();
        QVERIFY(h);
        RefusingPort down;
        QVERIFY(down.isValid());
        if (failure == "down") {
            h->http.edit = [&down](HttpRequest &r) {
                if (r.method == "PUT")
                    r.url.setPort(down.port());
            };
        } else if (failure == "500") {
            h->cloud->setUploadFault(DevCloudServer::UploadFault::ServerError);
        } else if (failure == "timeout") {
            h->cloud->setUploadFault(DevCloudServer::UploadFault::NoAnswer);
            h->auth->setTotalDeadlineCapForTesting(1500);
        } else if (failure == "slow pull") {
            h->http.hold = isPull;
            QVERIFY(h->login(phoneA));
            QCOMPARE(h->http.heldCount(), 1);
        }
        h->http.sent.clear();
        for (const QString &step : std::as_const(steps))
            QVERIFY2(act(*h, step), qPrintable(step));
        if (failure == "down" || failure == "500" || failure == "timeout") {
            QTRY_VERIFY_WITH_TIMEOUT(h->http.sent.contains("PUT /v1/clipboard"), 10000);
            QVERIFY(h->settle());
        } else {
            QVERIFY(!h->http.sent.contains("PUT /v1/clipboard"));
        }
        QCOMPARE(described(*h->cloud->clipboardItems(phoneA)), QStringList({"shared 0", "shared 1"}));

        // Then another machine adds an entry, a moment after everything done here.
        QJsonArray cloud = *h->cloud->clipboardItems(phoneA);
        cloud.prepend(textItem("elsewhere", QDateTime::currentDateTimeUtc().addSecs(1)).toJson());
        QVERIFY(h->cloud->setClipboardItems(phoneA, cloud));

        QVERIFY(restart(*h));
        QTRY_COMPARE(h->requests("PUT"), 1);
        QVERIFY(h->settle());
        QCOMPARE(described(h->store->items()), expected);
        QCOMPARE(describedFile(h->historyFile()), expected);
        QCOMPARE(described(*h->cloud->clipboardItems(phoneA)), expected);

        // The upload was answered: the next pull takes the cloud's list as it is.
        QVERIFY(h->login(phoneA));
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 1);
        QCOMPARE(describedFile(h->historyFile()), expected);
    }

    // What a run whose pulls and uploads never reached the cloud did waits
    // in the record of unconfirmed changes. The next start finds a folder
    // where the history file is, and its pull and uploads reach the cloud: it
    // cannot match those changes to their entries yet and keeps them. Once
    // the file reads again (at a save of that run, or at the start after) they
    // come back from it, on top of the cloud's list, and go up. A field
    // changed again meanwhile keeps its newer value.
    void offlineChangesOutliveAStartThatCannotReadTheHistory_data()
    {
        QTest::addColumn<QStringList>("offline"); // done in the first run
        QTest::addColumn<QStringList>("unread");  // done in the second run, while the file does not read
        QTest::addColumn<bool>("backInTheRun");   // the file reads again at a save of the second run
        QTest::addColumn<QStringList>("expected");
        const QStringList copy{"copy:second run"};
        for (const bool back : {false, true}) {
            const char *when = back ? "file back in that run" : "file back at the next start";
            const QStringList newer = back ? QStringList{"file back", "second run"} : QStringList{"second run"};
            QTest::addRow("copy, %s", when)
                << QStringList{"copy:offline"} << copy << back << newer + QStringList{"offline", "shared 0", "shared 1"};
            QTest::addRow("copy and its favourite, %s", when)
                << QStringList{"copy:offline", "favorite:offline"} << copy << back
                << newer + QStringList{"offline fav", "shared 0", "shared 1"};
            QTest::addRow("favourite, %s", when)
                << QStringList{"favorite:shared 0"} << copy << back << newer + QStringList{"shared 0 fav", "shared 1"};
            QTest::addRow("pin and note, %s", when)
                << QStringList{"pin:shared 1", "note:shared 0=offline note"} << copy << back
                << newer + QStringList{"shared 0 note:offline note", "shared 1 pinned"};
            QTest::addRow("note, then a pin of the same entry while unread, %s", when)
                << QStringList{"note:shared 0=offline note"} << copy + QStringList{"pin:shared 0"} << back
                << newer + QStringList{"shared 0 pinned note:offline note", "shared 1"};
            QTest::addRow("delete, %s", when)
                << QStringList{"delete:shared 0"} << copy << back << newer + QStringList{"shared 1"};
        }
    }

    void offlineChangesOutliveAStartThatCannotReadTheHistory()
    {
        QFETCH(QStringList, offline);
        QFETCH(QStringList, unread);
        QFETCH(bool, backInTheRun);
        QFETCH(QStringList, expected);
        auto h = inStep();
        QVERIFY(h);
        const QStringList shared{"shared 0", "shared 1"};
        RefusingPort down;
        QVERIFY(down.isValid());
        QVERIFY(restart(*h, [&down](HttpRequest &r) {
            if (r.url.path() == QLatin1String("/v1/clipboard"))
                r.url.setPort(down.port());
        }));
        h->http.sent.clear();
        for (const QString &step : std::as_const(offline))
            QVERIFY2(act(*h, step), qPrintable(step));
        QTRY_VERIFY_WITH_TIMEOUT(h->http.sent.contains("PUT /v1/clipboard"), 10000);
        QVERIFY(h->settle());
        h->store->flushFiles();
        QCOMPARE(described(*h->cloud->clipboardItems(phoneA)), shared);

        // A folder where the history file was: nothing of it reads.
        const QString file = h->historyFile();
        const QString aside = file + ".aside";
        const auto putBack = [&] { return QDir(file).removeRecursively() && QFile::rename(aside, file); };
        h->store.reset();
        QVERIFY(QFile::rename(file, aside));
        QVERIFY(QDir().mkpath(file + "/inside"));
        QVERIFY(restart(*h));
        h->store->flushFiles();
        QCOMPARE(h->store->historySaveMessage(), QStringLiteral("剪贴板历史未能保存：无法读取历史文件"));
        for (const QString &step : std::as_const(unread))
            QVERIFY2(act(*h, step), qPrintable(step));
        QTRY_COMPARE_WITH_TIMEOUT(described(*h->cloud->clipboardItems(phoneA)).first(), QStringLiteral("second run"),
                                  10000);
        QVERIFY(h->settle());

        if (backInTheRun) {
            QVERIFY(putBack());
            QVERIFY(act(*h, "copy:file back"));
            h->store->flushFiles();
            QCOMPARE(h->store->historySaveMessage(), QString());
            QCOMPARE(described(h->store->items()), expected);
            QCOMPARE(describedFile(file), expected);
            QTRY_COMPARE_WITH_TIMEOUT(described(*h->cloud->clipboardItems(phoneA)), expected, 10000);
            QVERIFY(h->settle());
            h->store.reset();
        } else {
            h->store.reset();
            QVERIFY(putBack());
        }

        QVERIFY(restart(*h));
        QTRY_COMPARE_WITH_TIMEOUT(described(*h->cloud->clipboardItems(phoneA)), expected, 10000);
        QVERIFY(h->settle());
        h->store->flushFiles();
        QCOMPARE(described(h->store->items()), expected);
        QCOMPARE(describedFile(file), expected);
    }

    // An edit while the pull is outstanding goes on top of the list it brings,
    // where another machine has added an entry and noted `shared 1`.
    void editsDuringAPullGoOnTopOfItsList_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("favourite") << QStringList{"favorite:shared 1"}
                                   << QStringList{"elsewhere", "shared 0", "shared 1 fav note:from elsewhere"};
        QTest::newRow("pin") << QStringList{"pin:shared 0"}
                             << QStringList{"elsewhere", "shared 0 pinned", "shared 1 note:from elsewhere"};
        // The same field changed on both machines: the change made here wins.
        QTest::newRow("note over the note made elsewhere")
            << QStringList{"note:shared 1=mine"} << QStringList{"elsewhere", "shared 0", "shared 1 note:mine"};
        QTest::newRow("delete of the entry noted elsewhere")
            << QStringList{"delete:shared 1"} << QStringList{"elsewhere", "shared 0"};
    }

    void editsDuringAPullGoOnTopOfItsList()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        auto h = inStep();
        QVERIFY(h);
        QList<ClipboardItem> cloud = *ClipboardItem::listFromJson(*h->cloud->clipboardItems(phoneA));
        cloud[1].setNote("from elsewhere");
        cloud.prepend(textItem("elsewhere"));
        QVERIFY(actWhilePulling(*h, cloud, steps));
        QTest::qWait(1000); // past the upload delay: the upload waits for the pull
        QCOMPARE(h->requests("PUT"), 0);

        QVERIFY(answerThePull(*h));
        QCOMPARE(described(h->store->items()), expected);
        QCOMPARE(describedFile(h->historyFile()), expected);
        QCOMPARE(described(*h->cloud->clipboardItems(phoneA)), expected);
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 1);
    }

    // The pull meets what was done here while it was outstanding, after
    // another machine added `elsewhere` ("title@seconds from now") to the
    // cloud's list in front of the `shared` entries both machines hold (made
    // an hour ago and before, `apart` seconds from each other). The merged
    // list holds both machines' entries newest first by creation time, is
    // not cut to the 200 of a capture, and only the size bound (when
    // `bounded`, what `expected` takes) cuts it, the oldest unpinned first.
    void pullMeetingChangesHereKeepsEveryEntryByTime_data()
    {
        QTest::addColumn<int>("shared");
        QTest::addColumn<int>("apart");
        QTest::addColumn<QStringList>("elsewhere");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("bounded");
        QTest::addColumn<QStringList>("expected");

        // The capture here cuts the history to 200 and so drops "shared 199";
        // that is no deletion, and the cloud brings it back.
        QTest::newRow("an entry pinned here past the 200th stays")
            << 200 << 1 << QStringList{"elsewhere@60"} << QStringList{"copy:offline", "pin:shared 198"} << false
            << QStringList{"elsewhere", "offline"} + series("shared ", 0, 197) + QStringList{"shared 198 pinned", "shared 199"};
        QTest::newRow("both machines' entries by creation time")
            << 2 << 1 << QStringList{"elsewhere later@60", "elsewhere earlier@-1800"} << QStringList{"copy:offline"}
            << false << QStringList{"elsewhere later", "offline", "elsewhere earlier", "shared 0", "shared 1"};
        QStringList hundred;
        for (int i = 0; i < 100; ++i)
            hundred << QStringLiteral("elsewhere %1@%2").arg(i).arg(-600 - i);
        QTest::newRow("a merged list past 200 is not cut")
            << 150 << 1 << hundred << QStringList{"copy:offline"} << false
            << QStringList{"offline"} + series("elsewhere ", 0, 99) + series("shared ", 0, 149);
        // Of the 206 entries, the three oldest unpinned leave, not the pinned one older than two of them.
        QTest::newRow("past 200, the size bound takes the oldest unpinned")
            << 200 << 1 << hundred.mid(0, 5) << QStringList{"copy:offline", "pin:shared 198"} << true
            << QStringList{"offline"} + series("elsewhere ", 0, 4) + series("shared ", 0, 195) + QStringList{"shared 198 pinned"};
        QTest::newRow("entries of one time keep their order")
            << 20 << 0 << QStringList{"elsewhere@60"} << QStringList{"copy:offline"} << false
            << QStringList{"elsewhere", "offline"} + series("shared ", 0, 19);
    }

    void pullMeetingChangesHereKeepsEveryEntryByTime()
    {
        QFETCH(int, shared);
        QFETCH(int, apart);
        QFETCH(QStringList, elsewhere);
        QFETCH(QStringList, steps);
        QFETCH(bool, bounded);
        QFETCH(QStringList, expected);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<ClipboardItem> both = numbered("shared ", shared, now.addSecs(-3600), apart);
        auto h = signedIn(both, both);
        QVERIFY(h && h->settle());
        QList<ClipboardItem> cloud;
        for (const QString &entry : std::as_const(elsewhere))
            cloud.append(textItem(entry.section('@', 0, 0), now.addSecs(entry.section('@', 1).toInt())));
        cloud += both;
        QVERIFY(actWhilePulling(*h, cloud, steps));
        if (bounded) {
            // Each entry as the merge takes it: what was done here wins.
            QHash<QString, ClipboardItem> known;
            for (const QList<ClipboardItem> &list : {cloud, h->store->items()}) {
                const QStringList lines = described(list);
                for (qsizetype i = 0; i < list.size(); ++i)
                    known.insert(lines.at(i), list.at(i));
            }
            QList<ClipboardItem> kept;
            for (const QString &line : std::as_const(expected)) {
                const auto entry = known.constFind(line);
                QVERIFY2(entry != known.cend(), qPrintable(line));
                kept.append(*entry);
            }
            // `kept` fits; any one entry more does not.
            h->store->setMaxHistoryBytesForTesting(ClipboardItem::listToJsonBytes(kept).size()
                                                   + ClipboardItemCodec::envelopeOverhead + 16);
        }

        QVERIFY(answerThePull(*h));
        QCOMPARE(described(h->store->items()), expected);
        QCOMPARE(describedFile(h->historyFile()), expected);
        QCOMPARE(described(*h->cloud->clipboardItems(phoneA)), expected);
    }

    // A machine with no history and nothing done on it takes the cloud's list.
    void freshMachineTakesTheCloudList()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->addAccount(phoneA));
        QList<ClipboardItem> cloud = numbered("cloud ", 2);
        cloud[1].setFavorite(true);
        QVERIFY(h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(cloud)));
        h->storeToken(phoneA);
        h->start();
        QTRY_VERIFY(h->auth->currentUser().has_value());
        QVERIFY(h->settle());
        QCOMPARE(h->store->items(), cloud);
        QCOMPARE(*ClipboardItem::listFromJsonBytes(readFile(h->historyFile())), cloud);
        QTest::qWait(1000);
        QCOMPARE(h->requests("PUT"), 0);
        QCOMPARE(*h->cloud->clipboardItems(phoneA), ClipboardItem::listToJson(cloud));
    }

    // When the record of what the cloud lacks cannot be read, nothing here is
    // given up: every local entry is kept beside the cloud's.
    void unreadableRecordKeepsEveryLocalEntry()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 2))));
        QVERIFY(writeFile(h->accountDir() + '/' + UnconfirmedChanges::fileName(), "{\"added\":[1]}"));
        const QDateTime older = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", 1, older))));
        h->cloud->clearReceivedRequests();
        QVERIFY(h->login(phoneA));
        const QStringList expected{"local 0", "local 1", "cloud 0"};
        QTRY_COMPARE(titles(*h->cloud->clipboardItems(phoneA)), expected);
        QCOMPARE(titles(h->store->items()), expected);
        QCOMPARE(describedFile(h->historyFile()), expected);
    }

    // An upload carries the first 500 entries only: entries added here that
    // a pull's merge puts further down, by their time, are not confirmed by
    // it, and the next start keeps them beside the cloud's list again.
    void entriesAddedHerePastTheUploadStayUnconfirmed()
    {
        auto h = std::make_unique<StoreHarness>();
        QVERIFY(h->startSignedIn(phoneA));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(writeFile(h->historyFile(), ClipboardItem::listToJsonBytes(numbered("local ", 2, now.addSecs(-7200)))));
        // A record that does not decode: every local entry counts as added here.
        QVERIFY(writeFile(h->accountDir() + '/' + UnconfirmedChanges::fileName(), "{\"added\":[1]}"));
        QVERIFY(h->cloud->setClipboardItems(phoneA, ClipboardItem::listToJson(numbered("cloud ", CloudSync::uploadCap, now))));
        h->cloud->clearReceivedRequests();
        QVERIFY(h->login(phoneA));
        QTRY_COMPARE(h->requests("PUT"), 1);
        QVERIFY(h->settle());
        const QStringList cloud = series("cloud ", 0, CloudSync::uploadCap - 1);
        const QStringList expected = cloud + QStringList{"local 0", "local 1"};
        QCOMPARE(titles(h->store->items()), expected);
        QCOMPARE(titles(*h->cloud->clipboardItems(phoneA)), cloud);

        QVERIFY(restart(*h));
        QTRY_COMPARE(h->requests("PUT"), 1);
        QVERIFY(h->settle());
        QCOMPARE(titles(h->store->items()), expected);
        QCOMPARE(describedFile(h->historyFile()), expected);
    }

    void saveWithoutTokenCancelsTheWaitingUpload()
    {
        auto h = signedIn({}, {});
        QVERIFY(h);
        QVERIFY(h->settle());
        h->cloud->clearReceivedRequests();
        QVERIFY(h->copyText("first"));
        h->keychain.items.clear();
        h->store->toggleFavorite(h->store->items().first());
        QTest::qWait(1200);
        QCOMPARE(h->requests("PUT"), 0);
        QVERIFY(h->store->items().first().favorite());
    }
};

QTEST_MAIN(TestCoreCloudSync)
#include "tst_core_cloudsync.moc"
