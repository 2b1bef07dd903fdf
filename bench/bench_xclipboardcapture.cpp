// Copies made by another program (xclip) on the real X clipboard, captured
// by the signed-in store: a 6 MiB text, a small text half a second after
// it, six 6 MiB texts copied 1.5 s apart, and a 3840x2160 screenshot,
// captured, then copied back and pasted a few seconds later. For each: the time until the
// history file holds it, and the longest stretch the main thread was busy
// (the largest gap of a 10 ms heartbeat timer). Prints its figures.
//
// On a display of its own (Xvfb), with the local cloud service in a thread
// of its own (its JSON work must not count as ours).
#include "AccountFiles.h"
#include "AuthStore.h"
#include "ClipboardStore.h"
#include "CloudThread.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "FileWatch.h"
#include "Heartbeat.h"
#include "HistoryBench.h"
#include "PrivateXServer.h"
#include "QtClipboard.h"
#include "QtHttpTransport.h"
#include "Xclip.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A log file's text of `bytes` bytes of UTF-8; `seed` makes each one different.
QByteArray logText(int seed, int bytes)
{
    QByteArray out;
    out.reserve(bytes + 200);
    for (int line = 0; out.size() < bytes; ++line)
        out += QStringLiteral("2024-05-01 12:00:%1 INFO [worker-%2] 请求 id=%3 status=200\n")
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(seed)
                   .arg(line)
                   .toUtf8();
    out.truncate(bytes - 1);
    while ((uchar(out.back()) & 0xc0) == 0x80 || uchar(out.back()) >= 0xc0)
        out.chop(1);
    return out + "x";
}

double msSince(qint64 startNs, qint64 endNs)
{
    return endNs < 0 ? -1.0 : (endNs - startNs) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    PrivateXServer server;
    if (!startDisplay(server))
        return 1;
    QGuiApplication app(argc, argv);

    const QString phone = QStringLiteral("13800009997");
    const QString service = QStringLiteral("app.mirelo.bench.xclipboard.auth");
    QTemporaryDir dataDir;
    QTemporaryDir cloudDir;
    CloudThread cloudThread(cloudDir.path());
    QUrl baseUrl;
    QString token;
    cloudThread.run([&] {
        DevCloudServer &cloud = cloudThread.cloud();
        if (cloud.listen() && cloud.addAccount(phone, QStringLiteral("pass-1234"))) {
            baseUrl = cloud.baseUrl();
            token = cloud.issueToken(phone).value_or(QString());
        }
    });
    if (token.isEmpty()) {
        std::fprintf(stderr, "the local cloud service did not start\n");
        return 1;
    }
    FakeKeychain keychain;
    keychain.items.insert({service, AuthStore::keychainAccount()}, token.toUtf8());
    QtHttpTransport http;
    QtClipboard clipboard;
    FakeWorkspace workspace;
    FakeSettingsStore settings;
    AuthStore auth(http, keychain, baseUrl, service);
    auto store = std::make_unique<ClipboardStore>(auth, clipboard, workspace, settings, dataDir.path());
    // The reload has run once the sample Q&A entry is there.
    if (!QTest::qWaitFor([&] { return auth.currentUser() && !store->qaEntries().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QString historyPath = AccountFiles(dataDir.path()).historyPath(auth.currentUser()->id);
    Heartbeat heartbeat;
    FileWatch watch(historyPath);
    std::vector<std::unique_ptr<QProcess>> owners;
    const auto copy = [&](const QByteArray &bytes, const QString &target = QString()) {
        if (auto process = Xclip::own(bytes, target))
            owners.push_back(std::move(process));
    };
    const auto newest = [&] { return store->items().isEmpty() ? QString() : store->items().first().text(); };
    // The file's change count when the newest entry came in: its save is the next change.
    int changesAtCapture = 0;
    qint64 capturedAt = 0;
    QObject::connect(store.get(), &ClipboardStore::itemsChanged, &heartbeat, [&] {
        changesAtCapture = watch.changes();
        capturedAt = nowNs();
    });
    // A copy counts from the moment the clipboard announced it (xclip itself
    // takes a while to read 6 MiB from its standard input).
    qint64 announcedAt = 0;
    QObject::connect(&clipboard, &Clipboard::changed, &heartbeat, [&] { announcedAt = nowNs(); });
    QTest::qWait(2000); // the sign-in's own saves and upload

    // A 6 MiB text, then a small one half a second later.
    {
        const QByteArray big = logText(1, 6 * 1024 * 1024);
        const QString small = QStringLiteral("一小段文字");
        heartbeat.reset();
        copy(big);
        if (!QTest::qWaitFor([&] { return newest().size() > 1000; }, 60000)) {
            std::fprintf(stderr, "the 6 MiB text was not captured\n");
            return 1;
        }
        const qint64 copied = announcedAt;
        const qint64 bigCaptured = capturedAt;
        const qint64 bigSaved = watch.waitForChange(changesAtCapture, 60000);
        const double busyBig = heartbeat.busyMs();
        QTest::qWait(3000); // its upload
        heartbeat.reset();
        copy(logText(2, 6 * 1024 * 1024));
        QTest::qWait(500);
        copy(small.toUtf8());
        if (!QTest::qWaitFor([&] { return newest() == small; }, 60000)) {
            std::fprintf(stderr, "the small copy was not captured\n");
            return 1;
        }
        const qint64 smallAt = announcedAt;
        const qint64 smallSaved = watch.waitForChange(changesAtCapture, 60000);
        std::printf("copy of a 6 MiB text by xclip: in the history after %.0f ms, saved after %.0f ms, main thread "
                    "busy at most %.0f ms at a stretch\n",
                    msSince(copied, bigCaptured), msSince(copied, bigSaved), busyBig);
        std::printf("small copy 0.5 s after another 6 MiB one: saved %.0f ms after it was copied; main thread busy at "
                    "most %.0f ms at a stretch\n",
                    msSince(smallAt, smallSaved), heartbeat.busyMs());
        std::fflush(stdout);
        QTest::qWait(3000);
    }

    // Six 6 MiB texts copied 1.5 s apart: how many reach the history.
    {
        QList<QByteArray> texts;
        QStringList decoded;
        for (int i = 0; i < 6; ++i) {
            texts.append(logText(100 + i, 6 * 1024 * 1024));
            decoded.append(QString::fromUtf8(texts.last()));
        }
        QSet<int> captured;
        QObject counter;
        QObject::connect(store.get(), &ClipboardStore::itemsChanged, &counter, [&] {
            if (const int i = decoded.indexOf(newest()); i >= 0)
                captured.insert(i);
        });
        heartbeat.reset();
        const qint64 start = nowNs();
        for (int i = 0; i < 6; ++i)
            QTimer::singleShot(1500 * i, &counter, [&, i] { copy(texts[i]); });
        QTest::qWait(1500 * 5 + 500);
        (void)QTest::qWaitFor([&] { return captured.contains(5); }, 60000);
        std::printf("six 6 MiB texts copied by xclip 1.5 s apart: %d captured, the last %.1f s after the first copy; "
                    "main thread busy at most %.0f ms at a stretch\n",
                    int(captured.size()), msSince(start, nowNs()) / 1000, heartbeat.busyMs());
    }

    // A 4K screenshot as a PNG: what a screenshot tool puts on the clipboard.
    {
        QImage shot(3840, 2160, QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        QRandomGenerator random(7);
        for (int i = 0; i < 4000; ++i) {
            painter.setPen(QColor::fromRgb(random.generate()));
            painter.drawText(random.bounded(3800), random.bounded(2100), QStringLiteral("窗口里的文字 window text"));
        }
        for (int i = 0; i < 50; ++i)
            painter.fillRect(random.bounded(3800), random.bounded(2100), 300, 200, QColor::fromRgb(random.generate()));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        heartbeat.reset();
        copy(png, QStringLiteral("image/png"));
        const bool captured = QTest::qWaitFor(
            [&] { return !store->items().isEmpty() && store->items().first().kind() == ClipKind::image; }, 60000);
        const qint64 shotSaved = captured ? watch.waitForChange(changesAtCapture, 60000) : -1;
        std::printf("copy of a 3840x2160 screenshot (%.1f MiB of PNG) by xclip: %s, saved after %.0f ms, main thread "
                    "busy at most %.0f ms at a stretch\n",
                    png.size() / 1048576.0, captured ? "captured" : "NOT captured", msSince(announcedAt, shotSaved),
                    heartbeat.busyMs());
        if (captured) {
            // Copied back from the history, then pasted by another program
            // three seconds later, as a user would.
            QTest::qWait(1000);
            heartbeat.reset();
            const qint64 start = nowNs();
            store->copy(store->items().first());
            const double copyMs = msSince(start, nowNs());
            QTest::qWait(3000);
            const double busyCopy = heartbeat.busyMs();
            heartbeat.reset();
            const qint64 pasteStart = nowNs();
            const QImage pasted = QImage::fromData(Xclip::read(QStringLiteral("image/png")));
            std::printf("the screenshot copied back: copy() %.0f ms, main thread busy at most %.0f ms in the next 3 s; "
                        "then pasted as PNG by xclip in %.0f ms (%s), main thread busy at most %.0f ms at a stretch\n",
                        copyMs, busyCopy, msSince(pasteStart, nowNs()), pasted.size() == shot.size() ? "whole" : "NOT whole",
                        heartbeat.busyMs());
        }
    }

    Xclip::end(owners);
    store.reset();
    return 0;
}
