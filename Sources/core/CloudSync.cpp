#include "CloudSync.h"

#include "AuthStore.h"
#include "ClipboardItemCodec.h"

QString CloudSync::path()
{
    return QStringLiteral("/v1/clipboard");
}

CloudSync::CloudSync(AuthStore &authStore, QObject *parent) : QObject(parent), m_authStore(authStore)
{
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(pushDelayMs);
    connect(&m_pushTimer, &QTimer::timeout, this, &CloudSync::onPushDelayEnded);
}

CloudSync::~CloudSync()
{
    abortRequest(m_pull.request);
    abortRequest(m_push.request);
}

void CloudSync::abortRequest(QPointer<AuthRequest> &request)
{
    if (request) {
        disconnect(request, nullptr, this, nullptr);
        request->abort();
    }
    request.clear();
}

QByteArray CloudSync::envelope(const QList<ClipboardItem> &items)
{
    return ClipboardItemCodec::encodeEnvelope(items.mid(0, uploadCap));
}

std::optional<QList<ClipboardItem>> CloudSync::decodeEnvelope(const QByteArray &body)
{
    return ClipboardItemCodec::decodeEnvelope(body);
}

AuthRequest *CloudSync::upload(const QList<ClipboardItem> &items, const QString &token)
{
    return m_authStore.request(path(), "PUT", envelope(items), token, AuthStore::historyRequestLimits);
}

// --- pull

void CloudSync::startPull(const QUuid &account, const QString &token)
{
    abortRequest(m_pull.request);
    m_pull.active = true;
    m_pull.account = account;
    m_pull.token = token;
    // Above the bound the pull fails like any other: the local history stays.
    m_pull.request = m_authStore.request(path(), "GET", std::nullopt, token, AuthStore::historyRequestLimits);
    m_pull.request->then(this, [this](const AuthResult &result) { onPullAnswered(result.body, result.succeeded()); });
}

void CloudSync::cancelPull()
{
    if (!m_pull.active)
        return;
    abortRequest(m_pull.request);
    endPull();
}

void CloudSync::onPullAnswered(const QByteArray &body, bool succeeded)
{
    m_pull.request.clear();
    const std::optional<QList<ClipboardItem>> items = succeeded ? decodeEnvelope(body) : std::nullopt;
    if (items) {
        m_pull.inPulledSlot = true;
        Q_EMIT pulled(m_pull.account, *items);
        m_pull.inPulledSlot = false;
    }
    if (!m_pull.request) // no upload started from the slot
        endPull();
}

void CloudSync::uploadFromPull(const QList<ClipboardItem> &items, quint64 stamp)
{
    if (!m_pull.inPulledSlot)
        return;
    m_pull.uploading = true;
    m_pull.request = upload(items, m_pull.token);
    m_pull.request->then(this, [this, account = m_pull.account, stamp](const AuthResult &result) {
        m_pull.request.clear();
        if (result.succeeded())
            Q_EMIT uploadConfirmed(account, stamp);
        endPull();
    });
}

void CloudSync::endPull()
{
    m_pull = Pull();
    if (m_push.pending && m_push.waitingForPull)
        sendPush();
}

// --- push

void CloudSync::schedulePush(const QUuid &account, const QList<ClipboardItem> &snapshot, const QString &token,
                             quint64 stamp)
{
    cancelPush();
    m_push.pending = true;
    m_push.account = account;
    m_push.token = token;
    m_push.snapshot = snapshot;
    m_push.stamp = stamp;
    m_pushTimer.start();
}

void CloudSync::cancelPush()
{
    m_pushTimer.stop();
    abortRequest(m_push.request);
    m_push = Push();
}

std::optional<QUuid> CloudSync::pendingPushAccount() const
{
    if (!m_push.pending)
        return std::nullopt;
    return m_push.account;
}

AuthRequest *CloudSync::flushPush()
{
    if (!m_push.pending)
        return nullptr;
    sendPush();
    return m_push.request;
}

QList<AuthRequest *> CloudSync::uploadsInFlight() const
{
    QList<AuthRequest *> uploads;
    if (m_push.request)
        uploads.append(m_push.request);
    if (m_pull.uploading && m_pull.request)
        uploads.append(m_pull.request);
    return uploads;
}

void CloudSync::onPushDelayEnded()
{
    if (!m_push.pending)
        return;
    if (m_pull.active) {
        m_push.waitingForPull = true;
        return;
    }
    sendPush();
}

void CloudSync::sendPush()
{
    m_pushTimer.stop();
    m_push.pending = false;
    m_push.waitingForPull = false;
    const QList<ClipboardItem> snapshot = std::exchange(m_push.snapshot, {});
    m_push.request = upload(snapshot, m_push.token);
    m_push.request->then(this, [this, account = m_push.account, stamp = m_push.stamp](const AuthResult &result) {
        m_push.request.clear();
        if (result.succeeded())
            Q_EMIT uploadConfirmed(account, stamp);
    });
}
