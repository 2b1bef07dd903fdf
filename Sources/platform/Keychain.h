#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// One generic-password store, items named by (service, account).
// All calls are synchronous, except readAsync.
class Keychain
{
public:
    virtual ~Keychain() = default;

    // The secret's bytes, or none when there is no item or it cannot be read.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Replaces any existing item. False when nothing could be stored.
    virtual bool write(const QString &service, const QString &account, const QByteArray &secret) = 0;
    // False only when the keychain refused; removing a missing item succeeds.
    virtual bool remove(const QString &service, const QString &account) = 0;

    // read(), with the answer delivered later on the thread of `context`;
    // nothing is delivered once `context` is gone. By default the read runs
    // at once and only the delivery waits for the event loop.
    virtual void readAsync(const QString &service, const QString &account, QObject *context,
                           std::function<void(std::optional<QByteArray>)> done)
    {
        const std::optional<QByteArray> value = read(service, account);
        QMetaObject::invokeMethod(
            context, [done = std::move(done), value] { done(value); }, Qt::QueuedConnection);
    }
};
