#pragma once

// The clipboard store with the local cloud service, an in-memory keychain and
// the fake clipboard, workspace and settings. The transport can hold back
// answers so a test decides when a pull's answer arrives.

#include "AuthStore.h"
#include "ClipboardStore.h"
#include "DevCloudServer.h"
#include "FakeClipboard.h"
#include "FakeKeychain.h"
#include "FakeSettingsStore.h"
#include "FakeWorkspace.h"
#include "PlainJson.h"
#include "QtHttpTransport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// Forwards to the real transport; answers of requests matching `hold` wait
// for release(). Counts calls whose answer has not been handled yet.
class HoldingTransport : public HttpTransport
{
public:
    class RelayCall : public HttpCall
    {
    public:
        RelayCall(HttpCall *inner, bool held) : m_inner(inner), m_held(held)
        {
            inner->setParent(this);
            QObject::connect(inner, &HttpCall::finished, this, [this] { tryFinish(); });
        }
        // Ends the call as cancelled at once, also when its answer is being held.
        void abort() override
        {
            if (isFinished())
                return;
            m_inner->abort();
            HttpResponse cancelled;
            cancelled.error = HttpResponse::Error::Cancelled;
            cancelled.errorString = QStringLiteral("cancelled");
            finish(cancelled);
        }
        void release()
        {
            m_held = false;
            tryFinish();
        }
        bool isHeld() const { return m_held && !isFinished(); }

    private:
        void tryFinish()
        {
            if (m_inner->isFinished() && !m_held)
                finish(m_inner->response());
        }
        HttpCall *m_inner;
        bool m_held;
    };

    HttpCall *send(const HttpRequest &original) override
    {
        HttpRequest request = original;
        if (edit)
            edit(request);
        const bool held = hold && hold(request);
        auto *call = new RelayCall(m_real.send(request), held);
        calls.append(call);
        const QByteArray name = request.method + ' ' + request.url.path().toUtf8();
        sent.append(name);
        if (onSend)
            onSend(name, call);
        ++inFlight;
        QObject::connect(call, &HttpCall::finished, &m_context, [this, call, name] {
            if (call->response().error == HttpResponse::Error::Cancelled)
                cancelled.append(name);
        });
        // Queued, so it counts down after the receivers of finished() ran.
        QObject::connect(call, &HttpCall::finished, &m_context, [this] { --inFlight; }, Qt::QueuedConnection);
        return call;
    }

    void releaseAll()
    {
        hold = nullptr;
        for (const QPointer<RelayCall> &call : std::as_const(calls)) {
            if (call)
                call->release();
        }
    }
    int heldCount() const
    {
        int n = 0;
        for (const QPointer<RelayCall> &call : calls)
            n += call && call->isHeld() ? 1 : 0;
        return n;
    }

    std::function<bool(const HttpRequest &)> hold;
    std::function<void(HttpRequest &)> edit; // changes a request before it goes out
    std::function<void(const QByteArray &name, HttpCall *call)> onSend; // each call as it goes out
    QList<QPointer<RelayCall>> calls;
    QList<QByteArray> sent; // "METHOD /path" in the order they went out
    QList<QByteArray> cancelled; // likewise, the calls that ended cancelled
    int inFlight = 0;

private:
    QtHttpTransport m_real;
    QObject m_context;
};

inline bool isPull(const HttpRequest &r)
{
    return r.method == "GET" && r.url.path() == QLatin1String("/v1/clipboard");
}

inline std::unique_ptr<QMimeData> mime(std::initializer_list<std::pair<QString, QByteArray>> formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[format, bytes] : formats)
        data->setData(format, bytes);
    return data;
}

struct StoreHarness
{
    QTemporaryDir dataDir;
    QTemporaryDir cloudDir;
    std::unique_ptr<DevCloudServer> cloud;
    HoldingTransport http;
    FakeKeychain keychain;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeSettingsStore settings;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<ClipboardStore> store;
    const QString service = QStringLiteral("app.mirelo.test.core.auth");
    const QString password = QStringLiteral("pass-1234");

    StoreHarness()
    {
        cloud = std::make_unique<DevCloudServer>(cloudDir.path());
        cloud->setPasswordIterations(1000);
        cloud->setSmsCooldownSeconds(0);
        cloud->listen();
    }
    ~StoreHarness()
    {
        store.reset();
        auth.reset();
    }

    bool addAccount(const QString &phone) { return cloud->addAccount(phone, password); }
    void storeToken(const QString &phone)
    {
        const auto token = cloud->issueToken(phone);
        keychain.items.insert({service, AuthStore::keychainAccount()}, token.value_or(QString()).toUtf8());
    }
    void start()
    {
        auth = std::make_unique<AuthStore>(http, keychain, cloud->baseUrl(), service);
        store = std::make_unique<ClipboardStore>(*auth, clipboard, workspace, settings, dataDir.path());
    }
    // Starts with a stored session of `phone` and waits until its reload and pull are done.
    bool startSignedIn(const QString &phone)
    {
        addAccount(phone);
        storeToken(phone);
        start();
        return QTest::qWaitFor([&] { return auth->currentUser().has_value(); }, 10000) && settle();
    }
    // Signed in to `phone` with `items` in its history file, loaded (a large
    // file loads on the store's file thread).
    bool startWithHistory(const QString &phone, const QList<ClipboardItem> &items);
    // `files`: also waits until the account's files are read (not while a test holds them).
    bool login(const QString &phone, bool files = true)
    {
        addAccount(phone);
        auth->login(phone, password);
        return QTest::qWaitFor([&] { return auth->currentUser() && auth->currentUser()->phone == phone; }, 10000)
            && settle(10000, files);
    }
    // Every request answered and handled, no held answers counted, and the
    // files of a reload read (its pull starts then).
    bool settle(int timeoutMs = 10000, bool files = true)
    {
        QTest::qWait(10);
        const auto idle = [&] {
            return http.inFlight == http.heldCount() && (!files || !store || !store->isLoadingFiles());
        };
        if (!QTest::qWaitFor(idle, timeoutMs))
            return false;
        if (!files || !store)
            return true;
        // Files are written off this thread: what was saved is read back from them.
        store->flushFiles();
        return QTest::qWaitFor(idle, timeoutMs);
    }

    QString root() const { return dataDir.path() + QStringLiteral("/MireloNative"); }
    // The signed-in account's folder; asking while signed out is a mistake of the test.
    QString accountDir() const
    {
        if (!auth->currentUser())
            qFatal("accountDir(): nobody is signed in");
        return root() + QStringLiteral("/users/") + PlainJson::uuidText(auth->currentUser()->id);
    }
    QString historyFile() const { return accountDir() + QStringLiteral("/clipboard-items.json"); }
    QString qaFile() const { return accountDir() + QStringLiteral("/qa-entries.json"); }

    int sentCount(const QByteArray &name) const { return int(http.sent.count(name)); }

    int requests(const QByteArray &method, const QString &path = QStringLiteral("/v1/clipboard")) const
    {
        int n = 0;
        for (const auto &r : cloud->receivedRequests())
            n += r.method == method && r.path == path ? 1 : 0;
        return n;
    }
    QJsonArray lastPutItems() const
    {
        const auto all = cloud->receivedRequests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->method == "PUT" && it->path == QLatin1String("/v1/clipboard"))
                return QJsonDocument::fromJson(it->body).object().value(QStringLiteral("items")).toArray();
        }
        return {};
    }
    // The next poll captures what another program put on the clipboard.
    bool copyText(const QString &text)
    {
        int changes = 0;
        QObject context;
        QObject::connect(store.get(), &ClipboardStore::itemsChanged, &context, [&] { ++changes; });
        clipboard.setText(text);
        return QTest::qWaitFor([&] { return changes > 0; }, 5000);
    }
};

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Bytes no text file holds, the same at every run.
inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(11);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

inline bool StoreHarness::startWithHistory(const QString &phone, const QList<ClipboardItem> &items)
{
    if (!startSignedIn(phone) || !writeFile(historyFile(), ClipboardItem::listToJsonBytes(items)) || !login(phone))
        return false;
    store->flushFiles();
    return store->items().size() == items.size();
}

inline QStringList titles(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &i : items)
        out << i.title();
    return out;
}

// Titles of a list as the cloud holds it.
inline QStringList titles(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items)
        out << v.toObject().value(QStringLiteral("title")).toString();
    return out;
}

inline ClipboardItem textItem(const QString &text, const QDateTime &at = QDateTime::currentDateTimeUtc())
{
    return ClipboardItem(ClipKind::text, text, text, std::nullopt, std::nullopt, std::nullopt, {}, QStringLiteral("T"), at);
}
