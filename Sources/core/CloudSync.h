#pragma once

#include "ClipboardItem.h"
#include "UnconfirmedChanges.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AuthRequest;
class AuthStore;

// Mirrors the history to the cloud list at "/v1/clipboard".
//
// The pull (GET) and the push (PUT 800 ms after a save) keep separate slots:
// a newer pull cancels the older pull, a newer push the older push. A push
// whose delay ends while a pull is outstanding waits for that pull, so an
// upload never races the answer that may replace the history. Every failure
// is silent and nothing is retried; an upload that succeeds is announced, so
// the store knows which of its changes the cloud holds.
class CloudSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int pushDelayMs = 800;
    static constexpr int uploadCap = 500;
    static QString path(); // "/v1/clipboard"

    explicit CloudSync(AuthStore &authStore, QObject *parent = nullptr);
    ~CloudSync() override;

    // --- pull
    // Cancels an outstanding pull (and its upload), then GETs the cloud list
    // for `account`. A decoded answer is announced through pulled().
    void startPull(const QUuid &account, const QString &token);
    void cancelPull();
    // From startPull() until its answer and the upload it started (if any) ended.
    bool isPulling() const { return m_pull.active; }
    // Inside a pulled() slot only: uploads `items` at once as part of the pull.
    // `carried` comes back through uploadConfirmed() when the upload succeeds.
    void uploadFromPull(const QList<ClipboardItem> &items, const UnconfirmedChanges::Carried &carried);

    // --- push
    // Replaces any earlier push (waiting or sending) with an upload of
    // `snapshot` pushDelayMs from now. `carried` comes back through
    // uploadConfirmed() when the upload succeeds.
    void schedulePush(const QUuid &account, const QList<ClipboardItem> &snapshot, const QString &token,
                      const UnconfirmedChanges::Carried &carried);
    void cancelPush();
    // A push that has not been sent yet, and for which account.
    std::optional<QUuid> pendingPushAccount() const;
    // Sends a push that has not been sent yet right now, without waiting for
    // its delay or for a pull. The PUT in flight, or nullptr when nothing was waiting.
    AuthRequest *flushPush();

    // The PUTs on their way: the push's and the pull's own upload.
    QList<AuthRequest *> uploadsInFlight() const;
    // A large upload's body is encoded on a worker thread before its PUT is
    // sent. This sends such uploads now, waiting for their encoding, so they
    // are among uploadsInFlight() (an account change lets them finish first).
    void sendEncodingUploads();

    // The request body: {"items": [first 500 entries]}.
    static QByteArray envelope(const QList<ClipboardItem> &items);
    // nullopt unless the body is an object whose "items" decodes as a whole.
    static std::optional<QList<ClipboardItem>> decodeEnvelope(const QByteArray &body);

Q_SIGNALS:
    // The cloud's list for the account the pull was started for. The receiver
    // checks that this account is still the signed-in one.
    void pulled(const QUuid &account, const QList<ClipboardItem> &items);
    // The cloud answered 2xx to an upload of `account`'s history made with `carried`.
    void uploadConfirmed(const QUuid &account, const UnconfirmedChanges::Carried &carried);

private:
    // An upload's body being encoded on a worker thread, and what sends it.
    struct Encoding
    {
        QFuture<QByteArray> body;
        std::function<void(const QByteArray &)> send;
    };
    struct Pull
    {
        bool active = false;
        QUuid account;
        QString token;
        QPointer<AuthRequest> request; // the GET, then the upload it started
        std::shared_ptr<Encoding> encoding; // the upload's body, before its request
        // A large answer being decoded on a worker thread.
        std::shared_ptr<QFuture<std::optional<QList<ClipboardItem>>>> decoding;
        bool uploading = false;
        bool inPulledSlot = false;
    };
    struct Push
    {
        bool pending = false;  // scheduled or waiting, not yet sent
        bool waitingForPull = false;
        QUuid account;
        QString token;
        QList<ClipboardItem> snapshot;
        UnconfirmedChanges::Carried carried;
        std::shared_ptr<Encoding> encoding; // the body, before the PUT is sent
        QPointer<AuthRequest> request; // the PUT once sent
    };

    void onPullAnswered(const QByteArray &body, bool succeeded);
    void deliverPull(const std::optional<QList<ClipboardItem>> &items);
    void endPull();
    void onPushDelayEnded();
    void sendPush();
    // Runs `send` with the body of an upload of `items`: here at once when it
    // is small, else once a worker thread has encoded it. `slot` holds the
    // encoding meanwhile; clearing or replacing it drops the upload.
    void encodeThen(const QList<ClipboardItem> &items, std::shared_ptr<Encoding> &slot,
                    std::function<void(const QByteArray &)> send);
    void finishEncoding(std::shared_ptr<Encoding> &slot);
    AuthRequest *upload(const QByteArray &body, const QString &token);
    void abortRequest(QPointer<AuthRequest> &request);

    AuthStore &m_authStore;
    Pull m_pull;
    Push m_push;
    QTimer m_pushTimer;
};
