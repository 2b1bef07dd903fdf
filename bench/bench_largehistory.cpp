// Large copies through the clipboard store: launch with a history at its
// size bound (five 6 MiB texts of the six copied, and 194 short entries, in
// the history file and in the cloud), a 6 MiB text copied into it, a small
// copy right after it, and six 6 MiB texts copied 1.5 s apart. For each: the
// time until the history file holds the change, and the longest stretch the
// main thread was busy (the largest gap of a 10 ms heartbeat timer).
// Prints its figures.
//
// Offscreen, with the in-memory clipboard fake and the local cloud service
// in a thread of its own (its JSON work must not count as ours).
#include "AccountFiles.h"
#include "AuthStore.h"
#include "ClipboardStore.h"
#include "CloudThread.h"
#include "DevCloudServer.h"
#include "FileWatch.h"
#include "Heartbeat.h"
#include "FakeClipboard.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "PlainJson.h"
#include "ProcessStatus.h"
#include "QtHttpTransport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QSet>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

const QString phone = QStringLiteral("13800009998");
const QString password = QStringLiteral("pass-1234");
const QString service = QStringLiteral("app.mirelo.bench.large.auth");
constexpr int bigBytes = 6 * 1024 * 1024;

// A log file's text, `bytes` long in UTF-8; `seed` makes each one different.
QString logText(int seed, int bytes)
{
    QByteArray out;
    out.reserve(bytes + 200);
    for (int line = 0; out.size() < bytes; ++line) {
        out += QStringLiteral("2024-05-%1 12:%2:%3.%4 INFO [worker-%5] 请求 id=%6 path=/api/v1/items?page=%7 \"status\"=200 用时 %8ms\n")
                   .arg(1 + seed % 28, 2, 10, QLatin1Char('0'))
                   .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 1000, 3, 10, QLatin1Char('0'))
                   .arg(line % 8)
                   .arg(seed * 1000003 + line)
                   .arg(line % 50)
                   .arg(line % 97)
                   .toUtf8();
    }
    out.truncate(bytes);
    while (!out.isEmpty() && (uchar(out.back()) & 0xc0) == 0x80) // no cut character at the end
        out.chop(1);
    if (!out.isEmpty() && uchar(out.back()) >= 0xc0)
        out.chop(1);
    out.back() = 'x'; // no trailing white space: the entry keeps every byte
    return QString::fromUtf8(out);
}

ClipboardItem textItem(const QString &text)
{
    return ClipboardItem(ClipKind::text, text, text, std::nullopt, std::nullopt, std::nullopt, {},
                         QStringLiteral("终端"));
}

double ms(qint64 ns)
{
    return ns / 1e6;
}

bool waitQuiet(FileWatch &watch, int quietMs, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < timeoutMs) {
        const int before = watch.changes();
        QTest::qWait(quietMs);
        if (watch.changes() == before)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QTemporaryDir dataDir;
    QTemporaryDir cloudDir;
    CloudThread cloudThread(cloudDir.path());
    QUrl baseUrl;
    QString token;
    QUuid account;
    cloudThread.run([&] {
        DevCloudServer &cloud = cloudThread.cloud();
        if (cloud.listen() && cloud.addAccount(phone, password)) {
            baseUrl = cloud.baseUrl();
            token = cloud.issueToken(phone).value_or(QString());
        }
    });
    if (token.isEmpty()) {
        std::fprintf(stderr, "the local cloud service did not start\n");
        return 1;
    }

    // The history at its size bound: the newest of six 6 MiB copies leave
    // five (each is kept as title and text), with 194 short entries.
    QList<ClipboardItem> history;
    for (int i = 0; i < 199; ++i)
        history.append(i % 40 == 0 && i / 40 < 5 ? textItem(logText(i, bigBytes))
                                                 : textItem(QStringLiteral("短的一条 %1").arg(i)));
    FakeKeychain keychain;
    keychain.items.insert({service, AuthStore::keychainAccount()}, token.toUtf8());
    QtHttpTransport http;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeSettingsStore settings;
    {
        // Find the account's id, then put the history in its file and in the cloud.
        AuthStore probe(http, keychain, baseUrl, service);
        if (!QTest::qWaitFor([&] { return probe.currentUser().has_value(); }, 10000)) {
            std::fprintf(stderr, "could not sign in\n");
            return 1;
        }
        account = probe.currentUser()->id;
    }
    AccountFiles files(dataDir.path());
    const QString historyPath = files.historyPath(account);
    {
        QElapsedTimer t;
        t.start();
        files.saveHistory(account, history);
        const QJsonArray cloudItems = ClipboardItem::listToJson(history);
        cloudThread.run([&] { cloudThread.cloud().setClipboardItems(phone, cloudItems); });
        std::printf("history: %lld entries, file %.1f MiB (prepared in %.1f s)\n", qint64(history.size()),
                    QFile(historyPath).size() / 1048576.0, t.elapsed() / 1000.0);
    }
    std::fflush(stdout);

    Heartbeat heartbeat;
    FileWatch watch(historyPath);

    // 1. Launch: the store signs in with the stored token and loads the history.
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<ClipboardStore> store;
    {
        const long rssBefore = statusKb("VmRSS:");
        heartbeat.reset();
        const qint64 start = nowNs();
        auth = std::make_unique<AuthStore>(http, keychain, baseUrl, service);
        store = std::make_unique<ClipboardStore>(*auth, clipboard, workspace, settings, dataDir.path());
        const qint64 created = nowNs();
        const double busyCreating = heartbeat.busyMs();
        if (!QTest::qWaitFor([&] { return store->items().size() == history.size(); }, 120000)) {
            std::fprintf(stderr, "the history did not load\n");
            return 1;
        }
        const qint64 loaded = nowNs();
        const double busyLoading = heartbeat.busyMs();
        // The cloud's answer (the same list) replaces it and is saved again.
        heartbeat.reset();
        const int changes = watch.changes();
        const qint64 pulledSaved = watch.waitForChange(changes, 120000);
        waitQuiet(watch, 2000, 120000);
        std::printf("launch: store made in %.1f ms; history loaded %.0f ms after start, main thread busy at most %.0f ms "
                    "at a stretch (%.0f ms of it making the store)\n",
                    ms(created - start), ms(loaded - start), busyLoading, busyCreating);
        std::printf("launch: the cloud's list saved %.0f ms after start, main thread busy at most %.0f ms at a stretch "
                    "meanwhile; RSS %.0f MiB (was %.0f MiB), peak %.0f MiB\n",
                    pulledSaved < 0 ? -1.0 : ms(pulledSaved - start), heartbeat.busyMs(),
                    statusKb("VmRSS:") / 1024.0, rssBefore / 1024.0, statusKb("VmHWM:") / 1024.0);
        std::fflush(stdout);
    }

    // 2. A 6 MiB text copied into it, then a small text copied half a second later.
    {
        const QString big = logText(1000, bigBytes);
        heartbeat.reset();
        const int changes = watch.changes();
        const qint64 copied = nowNs();
        clipboard.setText(big);
        const qint64 smallAt = copied + 500'000'000;
        QTimer::singleShot(500, &clipboard, [&] { clipboard.setText(QStringLiteral("一小段文字")); });
        const qint64 bigSaved = watch.waitForChange(changes, 120000);
        const double busyBig = heartbeat.busyMs();
        // The small copy's save: the first change of the file after the small copy.
        if (!QTest::qWaitFor([&] { return !store->items().isEmpty() && store->items().first().text() == u"一小段文字"; },
                             120000)) {
            std::fprintf(stderr, "the small copy was not captured\n");
            return 1;
        }
        (void)QTest::qWaitFor([&] { return watch.lastChange() > smallAt && watch.changes() > changes + 1; }, 120000);
        const qint64 smallSaved = watch.lastChange();
        const double busyBoth = heartbeat.busyMs();
        heartbeat.reset();
        QTest::qWait(3000); // the upload 800 ms after the last save
        waitQuiet(watch, 1000, 60000);
        std::printf("copy of a 6 MiB text: saved after %.0f ms, main thread busy at most %.0f ms at a stretch until then\n",
                    ms(bigSaved - copied), busyBig);
        std::printf("small copy 0.5 s after it: saved %.0f ms after it was copied; main thread busy at most %.0f ms "
                    "at a stretch; during the upload that follows %.0f ms\n",
                    ms(smallSaved - smallAt), busyBoth, heartbeat.busyMs());
        std::printf("history now: %lld entries, file %.1f MiB; peak RSS %.0f MiB\n", qint64(store->items().size()),
                    QFile(historyPath).size() / 1048576.0, statusKb("VmHWM:") / 1024.0);
        std::fflush(stdout);
    }

    // 3. Six 6 MiB texts copied 1.5 s apart: how many reach the history.
    {
        QStringList texts;
        for (int i = 0; i < 6; ++i)
            texts.append(logText(2000 + i, bigBytes));
        QSet<int> captured;
        QObject counter;
        QObject::connect(store.get(), &ClipboardStore::itemsChanged, &counter, [&] {
            if (!store->items().isEmpty()) {
                const int i = texts.indexOf(store->items().first().text());
                if (i >= 0)
                    captured.insert(i);
            }
        });
        heartbeat.reset();
        const qint64 start = nowNs();
        for (int i = 0; i < 6; ++i)
            QTimer::singleShot(1500 * i, &clipboard, [&, i] { clipboard.setText(texts[i]); });
        QTest::qWait(1500 * 5 + 1000);
        (void)QTest::qWaitFor([&] { return captured.contains(5); }, 120000);
        waitQuiet(watch, 2000, 120000);
        int kept = 0;
        for (const ClipboardItem &item : store->items())
            kept += texts.contains(item.text()) ? 1 : 0;
        std::printf("six 6 MiB texts copied 1.5 s apart: %d captured (%d of them still in the history), done after "
                    "%.1f s, main thread busy at most %.0f ms at a stretch; file %.1f MiB, peak RSS %.0f MiB\n",
                    int(captured.size()), kept, ms(nowNs() - start) / 1000, heartbeat.busyMs(),
                    QFile(historyPath).size() / 1048576.0, statusKb("VmHWM:") / 1024.0);
    }

    store.reset();
    auth.reset();
    return 0;
}
