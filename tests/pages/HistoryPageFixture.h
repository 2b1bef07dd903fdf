#pragma once

// The history page over the real store: a signed-in account of the local
// cloud service, a temporary data folder and the real X clipboard of the
// test's own display. Entries reach the history the way the cloud's do.
#include "AppEnvironment.h"
#include "AuthStore.h"
#include "ClipboardPage.h"
#include "ClipboardPageFilter.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeDesktopOpener.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "PlainJson.h"
#include "QtClipboard.h"
#include "QtHttpTransport.h"
#include "Xclip.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

struct HistoryPageFixture
{
    static inline const QString phone = QStringLiteral("13800000051");
    static inline const QString password = QStringLiteral("pass-1234");
    static inline const QString service = QStringLiteral("app.mirelo.test.pages.auth");

    QTemporaryDir dataDir;
    QTemporaryDir cloudDir;
    std::unique_ptr<DevCloudServer> cloud;
    QtHttpTransport http;
    FakeKeychain keychain;
    FakeSettingsStore settings;
    QtClipboard clipboard;
    FakeWorkspace workspace;
    FakeDesktopOpener opener;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<ClipboardStore> store;
    ClipboardPageFilter filter;

    // Signs in; false when the account's reload did not finish.
    bool start()
    {
        cloud = std::make_unique<DevCloudServer>(cloudDir.path());
        cloud->setPasswordIterations(1000);
        if (!cloud->listen() || !cloud->addAccount(phone, password))
            return false;
        const auto token = cloud->issueToken(phone);
        keychain.items.insert({service, AuthStore::keychainAccount()}, token.value_or(QString()).toUtf8());
        auth = std::make_unique<AuthStore>(http, keychain, cloud->baseUrl(), service);
        store = std::make_unique<ClipboardStore>(*auth, clipboard, workspace, settings, dataDir.path());
        // The reload has run once the sample Q&A entry is there; its pull of
        // the empty cloud list ends in an upload of the empty history, which
        // would wipe what load() puts in the cloud if it came later.
        return QTest::qWaitFor([&] { return auth->currentUser() && !store->qaEntries().isEmpty(); }, 10000)
            && QTest::qWaitFor([&] { return uploadedHistory(); }, 10000);
    }

    bool uploadedHistory() const
    {
        const QList<DevCloudServer::ReceivedRequest> requests = cloud->receivedRequests();
        return std::any_of(requests.begin(), requests.end(), [](const DevCloudServer::ReceivedRequest &request) {
            return request.method == "PUT" && request.path == QLatin1String("/v1/clipboard");
        });
    }

    AppEnvironment env()
    {
        AppEnvironment e;
        e.authStore = auth.get();
        e.store = store.get();
        e.settings = &settings;
        e.clipboard = &clipboard;
        e.workspace = &workspace;
        e.desktopOpener = &opener;
        return e;
    }

    QString accountDir() const
    {
        return dataDir.path() + QStringLiteral("/MireloNative/users/") + PlainJson::uuidText(auth->currentUser()->id);
    }
    QString imagesDir() const
    {
        QDir().mkpath(accountDir() + QStringLiteral("/images"));
        return accountDir() + QStringLiteral("/images");
    }

    // The cloud holds `items`; signing in again pulls them into the history.
    bool load(const QList<ClipboardItem> &items)
    {
        if (!cloud->setClipboardItems(phone, ClipboardItem::listToJson(items)))
            return false;
        QSignalSpy assigned(auth.get(), &AuthStore::currentUserChanged);
        auth->login(phone, password);
        // The list may arrive through the start's pull already: what counts
        // is this sign-in's reload, which comes once the account is assigned.
        if (!assigned.wait(10000))
            return false;
        QCoreApplication::processEvents();
        const bool loaded = QTest::qWaitFor(
            [&] {
                if (store->items().size() != items.size())
                    return false;
                for (qsizetype i = 0; i < items.size(); ++i) {
                    if (store->items().at(i).id() != items.at(i).id())
                        return false;
                }
                return true;
            },
            10000);
        store->flushFiles();
        return loaded;
    }

    // A PNG of one colour in the account's images folder (or `folder`).
    QString writeImage(const QString &name, QSize size, const QColor &colour, const QString &folder = {}) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = (folder.isEmpty() ? imagesDir() : folder) + QLatin1Char('/') + name;
        image.save(path, "PNG");
        return path;
    }

    // Another program owns the clipboard with `text`; returns once we saw it.
    bool offerWithXclip(const QByteArray &text, std::unique_ptr<QProcess> &owner)
    {
        const int before = clipboard.changeCount();
        owner = Xclip::own(text);
        if (!owner)
            return false;
        return QTest::qWaitFor([&] { return clipboard.changeCount() > before; }, 10000);
    }
};

inline ClipboardItem entry(ClipKind kind, const QString &title, const QString &text, const QString &source,
                           int minutesAgo, bool favorite = false, const QString &note = {}, bool pinned = false,
                           const std::optional<QString> &imagePath = std::nullopt)
{
    return ClipboardItem(kind, title, text, imagePath, std::nullopt, std::nullopt, {}, source,
                         QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo), favorite, note, pinned);
}
