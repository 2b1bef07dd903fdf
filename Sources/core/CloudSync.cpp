/*
 * Keeps the clipboard history in step with a server list through two separate state records, one
 * for the pull and one for the push. A pull runs from the GET through decoding to pulled(), whose
 * receiver may start an upload that extends the same pull; endPull() then resets the record and
 * releases a push held back meanwhile. A push runs from the delay timer to sendPush(). Both
 * uploads pass through encodeThen(), and a late worker result counts only while its slot still
 * holds the same pointer.
 */
#include "CloudSync.h"

#include "AuthStore.h"
#include "ClipboardItemCodec.h"
#include "WhenFinished.h"

#include <QtConcurrent/QtConcurrentRun>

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

// Disconnects before aborting, so that nothing the aborted request emits can run this object's
// handlers. When the request is already gone, only the pointer is cleared.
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

AuthRequest *CloudSync::upload(const QByteArray &body, const QString &token)
{
    return m_authStore.request(path(), "PUT", body, token, AuthStore::historyRequestLimits);
}

// A small body is encoded and sent before this returns, so the caller's request is set by then; a
// larger one leaves only the slot filled. The slot is captured by reference, so it must outlive
// the worker's callback, as a member does.
void CloudSync::encodeThen(const QList<ClipboardItem> &items, std::shared_ptr<Encoding> &slot,
                           std::function<void(const QByteArray &)> send)
{
    const QList<ClipboardItem> sent = items.mid(0, uploadCap);
    if (ClipboardItemCodec::listSize(sent) <= ClipboardItemCodec::quickBytes) {
        slot.reset();
        send(ClipboardItemCodec::encodeEnvelope(sent));
        return;
    }
    auto encoding = std::make_shared<Encoding>();
    encoding->body = QtConcurrent::run(&ClipboardItemCodec::encodeEnvelope, sent);
    encoding->send = std::move(send);
    slot = encoding;
    whenFinished(this, encoding->body, [this, encoding, &slot](const QByteArray &) {
        if (slot == encoding)
            finishEncoding(slot);
    });
}

void CloudSync::finishEncoding(std::shared_ptr<Encoding> &slot)
{
    if (!slot)
        return;
    // Emptying the slot before sending makes the worker's later callback find no match, so the
    // body is not sent twice.
    const std::shared_ptr<Encoding> encoding = std::exchange(slot, {});
    encoding->send(encoding->body.result()); // waits for the worker when it has not finished
}

void CloudSync::sendEncodingUploads()
{
    finishEncoding(m_push.encoding);
    finishEncoding(m_pull.encoding);
}

// --- pull

void CloudSync::startPull(const QUuid &account, const QString &token)
{
    abortRequest(m_pull.request);
    m_pull.decoding.reset();
    m_pull.encoding.reset();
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
    // Must be empty before delivery, because deliverPull() reads a set request as an upload
    // started by the receiver.
    m_pull.request.clear();
    if (succeeded && body.size() > ClipboardItemCodec::quickBytes) {
        // Decoded on a worker thread; a newer pull or a cancel meanwhile drops it.
        auto decoding = std::make_shared<QFuture<std::optional<QList<ClipboardItem>>>>(
            QtConcurrent::run(&CloudSync::decodeEnvelope, body));
        m_pull.decoding = decoding;
        whenFinished(this, *decoding, [this, decoding](const std::optional<QList<ClipboardItem>> &items) {
            if (m_pull.decoding != decoding)
                return;
            m_pull.decoding.reset();
            deliverPull(items);
        });
        return;
    }
    deliverPull(succeeded ? decodeEnvelope(body) : std::nullopt);
}

void CloudSync::deliverPull(const std::optional<QList<ClipboardItem>> &items)
{
    if (items) {
        // True only while the signal is being delivered, so uploadFromPull() does nothing for a
        // receiver that runs later through a queued connection.
        m_pull.inPulledSlot = true;
        Q_EMIT pulled(m_pull.account, *items);
        m_pull.inPulledSlot = false;
    }
    if (!m_pull.request && !m_pull.encoding) // no upload started from the slot
        endPull();
}

void CloudSync::uploadFromPull(const QList<ClipboardItem> &items, const UnconfirmedChanges::Carried &carried)
{
    if (!m_pull.inPulledSlot)
        return;
    m_pull.uploading = true;
    encodeThen(items, m_pull.encoding, [this, account = m_pull.account, carried](const QByteArray &body) {
        m_pull.request = upload(body, m_pull.token);
        m_pull.request->then(this, [this, account, carried](const AuthResult &result) {
            m_pull.request.clear();
            if (result.succeeded())
                Q_EMIT uploadConfirmed(account, carried);
            endPull();
        });
    });
}

void CloudSync::endPull()
{
    // The reset comes first, so the held push starts with no pull marked active. Only a push whose
    // delay has ended is released here; one still counting down keeps its timer.
    m_pull = Pull();
    if (m_push.pending && m_push.waitingForPull)
        sendPush();
}

// --- push

void CloudSync::schedulePush(const QUuid &account, const QList<ClipboardItem> &snapshot, const QString &token,
                             const UnconfirmedChanges::Carried &carried)
{
    // Each call restarts the delay: with saves at 0 ms and 500 ms and no pull running, one upload
    // starts at about 1300 ms, with the second snapshot.
    cancelPush();
    m_push.pending = true;
    m_push.account = account;
    m_push.token = token;
    m_push.snapshot = snapshot;
    m_push.carried = carried;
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

// For a large body sendPush() leaves only an encoding, so finishEncoding() then blocks until the
// worker is done and the request exists on return. A push that is already encoding needs just that
// second step.
AuthRequest *CloudSync::flushPush()
{
    if (!m_push.pending && !m_push.encoding)
        return nullptr;
    if (m_push.pending)
        sendPush();
    finishEncoding(m_push.encoding);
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
        // The push stays pending, so endPull() or flushPush() can still send it.
        m_push.waitingForPull = true;
        return;
    }
    sendPush();
}

void CloudSync::sendPush()
{
    // flushPush() can get here before the timeout; clearing the flags keeps a later timeout or
    // endPull() from sending this push again.
    m_pushTimer.stop();
    m_push.pending = false;
    m_push.waitingForPull = false;
    const QList<ClipboardItem> snapshot = std::exchange(m_push.snapshot, {});
    encodeThen(snapshot, m_push.encoding, [this](const QByteArray &body) {
        m_push.request = upload(body, m_push.token);
        m_push.request->then(this, [this, account = m_push.account, carried = m_push.carried](const AuthResult &result) {
            m_push.request.clear();
            if (result.succeeded())
                Q_EMIT uploadConfirmed(account, carried);
        });
    });
}
