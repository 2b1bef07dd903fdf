// Costs of the clipboard store while it watches the clipboard: an idle poll
// tick, idle CPU while signed in, copy-to-saved latency into a 200-entry
// history, saving 200 and 500 entries with HTML, peak memory after 200
// captures of which 50 are 1920x1080 images and what stays resident after
// them (the program's bound: under 90 MiB), then copy-to-saved latency and
// stored size of such images. Prints its figures.
//
// Runs on the offscreen platform with the in-memory clipboard fake, the local
// cloud service in-process and temporary data folders.
#include "AccountFiles.h"
#include "AuthStore.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeClipboard.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "Heartbeat.h"
#include "MallocArenas.h"
#include "ProcessStatus.h"
#include "QtHttpTransport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

const QString phone = QStringLiteral("13800009999");
const QString service = QStringLiteral("app.mirelo.bench.auth");

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop without waking up on its own (QTest::qWait polls every 10 ms).
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString html(int i)
{
    QString out = QStringLiteral("<html><body><p style=\"font-family:sans-serif\">");
    for (int k = 0; k < 40; ++k)
        out += QStringLiteral("<span>第%1条 entry text %2</span> ").arg(i).arg(k);
    return out + QStringLiteral("</p></body></html>");
}

QList<ClipboardItem> itemsWithHtml(int count)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("复制的文字 %1 with some words to search in").arg(i);
        items.append(ClipboardItem(ClipKind::text, text, text, std::nullopt, html(i), std::nullopt, {},
                                   QStringLiteral("编辑器")));
    }
    return items;
}

QByteArray screenshotPng(int seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff) ^ (random.generate() & 0x070707);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Harness
{
    QTemporaryDir dataDir;
    QTemporaryDir cloudDir;
    DevCloudServer cloud{cloudDir.path()};
    QtHttpTransport http;
    FakeKeychain keychain;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeSettingsStore settings;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<ClipboardStore> store;

    bool start()
    {
        cloud.setPasswordIterations(1000);
        cloud.setRecordRequests(false); // the service's test log would count in our peak memory
        if (!cloud.listen() || !cloud.addAccount(phone, QStringLiteral("pass-1234")))
            return false;
        keychain.items.insert({service, AuthStore::keychainAccount()}, cloud.issueToken(phone).value_or(QString()).toUtf8());
        auth = std::make_unique<AuthStore>(http, keychain, cloud.baseUrl(), service);
        store = std::make_unique<ClipboardStore>(*auth, clipboard, workspace, settings, dataDir.path());
        const bool ok = QTest::qWaitFor([&] { return auth->currentUser().has_value(); }, 10000);
        QTest::qWait(500); // the account's reload and pull
        return ok;
    }
    QTimer *pollTimer() const
    {
        for (QTimer *t : store->findChildren<QTimer *>()) {
            if (t->isActive() && t->interval() == 250)
                return t;
        }
        return nullptr;
    }
    void fillHistory(int count)
    {
        AccountFiles files(dataDir.path());
        files.saveHistory(auth->currentUser()->id, itemsWithHtml(count));
        auth->login(phone, QStringLiteral("pass-1234")); // reload with the file
        (void)QTest::qWaitFor([&] { return store->items().size() == count; }, 10000);
        QTest::qWait(300);
    }
    // Waits until the poll that takes the current content has finished saving.
    bool captured(int before)
    {
        return QTest::qWaitFor([&] { return store->items().size() != before || store->items().size() == 200; }, 10000);
    }
};

// Copy-to-saved figures of a series of copies: the longest stretch the main
// thread was busy meanwhile (the read and a picture's conversion run on
// workers), and the wall time from the copy until the entry is in the history.
struct Latencies
{
    std::vector<double> work;
    std::vector<double> wall;
};

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

Latencies measureCaptures(Harness &h, int copies, const std::function<void(int)> &copy)
{
    Latencies out;
    Heartbeat heartbeat;
    qint64 savedAt = 0;
    const QMetaObject::Connection saved =
        QObject::connect(h.store.get(), &ClipboardStore::itemsChanged, [&] { savedAt = nowNs(); });
    for (int i = 0; i < copies; ++i) {
        idle(1000 + 37 * (i % 7)); // the previous upload is out; copies land at different phases of the poll
        const QUuid first = h.store->items().first().id();
        heartbeat.reset();
        savedAt = 0;
        const qint64 copiedAt = nowNs();
        copy(i);
        (void)QTest::qWaitFor([&] { return h.store->items().first().id() != first; }, 5000);
        out.work.push_back(heartbeat.busyMs());
        out.wall.push_back(savedAt ? (savedAt - copiedAt) / 1e6 : 5000);
    }
    QObject::disconnect(saved);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    MallocArenas::shareOne(); // as the program does at start
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;

    Harness h;
    if (!h.start()) {
        std::fprintf(stderr, "could not sign in to the local cloud service\n");
        return 1;
    }
    QTimer *timer = h.pollTimer();
    if (!timer) {
        std::fprintf(stderr, "no capture timer\n");
        return 1;
    }

    // 1. Idle tick: the timer fires as fast as it can; each tick compares the counter only.
    {
        int ticks = 0;
        QObject counter;
        QObject::connect(timer, &QTimer::timeout, &counter, [&] { ++ticks; });
        const int snapshotsBefore = h.clipboard.snapshots;
        timer->setInterval(0);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 1000)
            QCoreApplication::processEvents();
        const double cpu = cpuSeconds() - cpu0;
        timer->setInterval(250);
        std::printf("idle poll tick (timer dispatch + counter compare): %.0f ns CPU per tick over %d ticks; content reads: %d\n",
                    cpu * 1e9 / std::max(ticks, 1), ticks, h.clipboard.snapshots - snapshotsBefore);
    }

    // 2. Idle CPU while signed in, with the 0.25 s poll running, then the same
    //    process with the poll stopped for comparison.
    for (bool polling : {true, false}) {
        if (!polling)
            timer->stop();
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        idle(idleSeconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        std::printf("idle CPU over %d s signed in, %s: %.4f %% of one core (%.1f ms CPU)\n", idleSeconds,
                    polling ? "polling" : "poll stopped (baseline)", 100.0 * cpu / (wall.elapsed() / 1000.0),
                    cpu * 1000);
    }
    timer->start();

    // 3. Copy-to-saved latency into a 200-entry history with HTML: the change is taken at
    //    once (read, build, insert, cut, encode, atomic write); the longest stretch the
    //    main thread was busy meanwhile, and the wall time from the copy.
    {
        h.fillHistory(200);
        const Latencies text = measureCaptures(h, 20, [&](int i) {
            h.clipboard.setText(QStringLiteral("新复制的文字 %1").arg(i));
        });
        std::printf("capture of one text into 200 entries: longest busy stretch median %.2f ms (max %.2f); copy-to-saved median %.1f ms (max %.1f)\n",
                    median(text.work), maxOf(text.work), median(text.wall), maxOf(text.wall));
    }

    // 4. Saving the history: encode + atomic write.
    for (int count : {200, 500}) {
        const QList<ClipboardItem> items = itemsWithHtml(count);
        AccountFiles files(h.dataDir.path());
        const QUuid account = h.auth->currentUser()->id;
        std::vector<double> times;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            files.saveHistory(account, items);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("save %d entries with HTML (%.0f KB): median %.2f ms, max %.2f ms\n", count,
                    QFile(files.historyPath(account)).size() / 1024.0, median(times),
                    *std::max_element(times.begin(), times.end()));
    }

    // 5. Peak memory after 200 captures, 50 of them 1920x1080 images.
    {
        h.auth->logout();
        QTest::qWait(300);
        h.auth->login(phone, QStringLiteral("pass-1234"));
        (void)QTest::qWaitFor([&] { return h.auth->currentUser().has_value(); }, 10000);
        QTest::qWait(500);
        // The history file of step 3 is loaded again; start from an empty one.
        for (const ClipboardItem &item : QList<ClipboardItem>(h.store->items()))
            h.store->deleteItem(item);
        const long rssBefore = statusKb("VmRSS:");
        QTimer *poll = h.pollTimer();
        poll->setInterval(5); // capture quickly; memory, not timing, is measured here
        std::vector<QByteArray> pngs;
        for (int i = 0; i < 4; ++i)
            pngs.push_back(screenshotPng(i));
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < 200; ++i) {
            const int before = h.store->items().size();
            if (i % 4 == 0) {
                auto data = std::make_unique<QMimeData>();
                data->setData(QStringLiteral("image/png"), pngs[(i / 4) % pngs.size()]);
                h.clipboard.setContent(std::move(data));
            } else {
                auto data = std::make_unique<QMimeData>();
                data->setText(QStringLiteral("文字 %1").arg(i));
                data->setHtml(html(i));
                h.clipboard.setContent(std::move(data));
            }
            if (!h.captured(before)) {
                std::fprintf(stderr, "capture %d did not arrive\n", i);
                return 1;
            }
        }
        poll->setInterval(250);
        QTest::qWait(1500); // the upload after the last save
        std::printf("after 200 captures (50 images 1920x1080, PNG %.0f KB each) in %.1f s: peak RSS %.1f MiB, RSS %.1f MiB "
                    "(was %.1f MiB before), %.1f MiB of it anonymous; bound: under 90 MiB\n",
                    pngs[0].size() / 1024.0, total.elapsed() / 1000.0, statusKb("VmHWM:") / 1024.0,
                    statusKb("VmRSS:") / 1024.0, rssBefore / 1024.0, statusKb("RssAnon:") / 1024.0);
    }

    // 6. Copy-to-saved latency of 1920x1080 images into the 200 entries of step 5 (decode,
    //    TIFF encode and file write on top of a text's work), and the stored files' sizes.
    {
        qint64 stored50 = 0;
        for (const ClipboardItem &item : h.store->items())
            stored50 += item.imagePath() ? QFile(*item.imagePath()).size() : 0;
        std::vector<QByteArray> pngs;
        for (int i = 0; i < 4; ++i)
            pngs.push_back(screenshotPng(i));
        const int copies = 20;
        const Latencies image = measureCaptures(h, copies, [&](int i) {
            auto data = std::make_unique<QMimeData>();
            data->setData(QStringLiteral("image/png"), pngs[i % pngs.size()]);
            h.clipboard.setContent(std::move(data));
        });
        QString sizes;
        for (int i = 0; i < int(pngs.size()); ++i) // the newest entry is the last copy
            sizes += QStringLiteral(" %1 MB").arg(
                QFile(h.store->items().at(copies - 1 - i).imagePath().value_or(QString())).size() / 1e6, 0, 'f', 2);
        std::printf("capture of one 1920x1080 image into 200 entries: longest busy stretch median %.1f ms (max %.1f); copy-to-saved median %.1f ms (max %.1f)\n",
                    median(image.work), maxOf(image.work), median(image.wall), maxOf(image.wall));
        std::printf("stored TIFF of each 1920x1080 test image (raw RGB %.2f MB):%s; the 50 images of step 5: %.1f MB in all\n",
                    1920 * 1080 * 3 / 1e6, qPrintable(sizes), stored50 / 1e6);
    }
    return 0;
}
