/*
 * Plays the manager's side of XSMP with libSM and libICE, driven by the Qt event loop. start()
 * sets up both libraries and watches the listening sockets; an accepted connection gets a notifier
 * of its own, which passes incoming data to ICE, and libSM then calls the callbacks below.
 * Registration stores the client that endSession() later asks to save itself, and that client's
 * "done" is what sends "die". Without a running event loop nothing is accepted or answered.
 */
#include "XSessionManager.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <vector>

// Last: these headers define Bool, Status, True and False as macros.
#include <X11/SM/SMlib.h>

struct XSessionManager::Private
{
    IceListenObj *listeners = nullptr;
    int listenerCount = 0;
    // Holds the notifiers of listeners and of accepted connections alike. One whose connection
    // broke stays here, disabled, until the destructor.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    QByteArray address;
    // The client that registered last; null before that, and again once it has closed or its
    // connection broke.
    SmsConn client = nullptr;
    bool endRequested = false;
    bool saidDie = false;

    void watch(XSessionManager *manager, IceConn connection)
    {
        auto notifier = std::make_unique<QSocketNotifier>(IceConnectionNumber(connection), QSocketNotifier::Read);
        QSocketNotifier *raw = notifier.get();
        QObject::connect(raw, &QSocketNotifier::activated, manager, [this, connection, raw] {
            if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
                // Switched off rather than deleted, because this code runs inside the notifier's
                // own signal. The socket it watches is closed a few lines on.
                raw->setEnabled(false);
                // The session connection sits on top of the ICE one, so it is cleaned up first,
                // and the pointer is cleared so that endSession() finds no client.
                if (client && SmsGetIceConnection(client) == connection) {
                    SmsCleanUp(client);
                    client = nullptr;
                }
                // The other end is gone, so closing must not negotiate with it.
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
            }
        });
        notifiers.push_back(std::move(notifier));
    }
};

namespace {

// A program that leaves is no reason to end the test (the default handler exits).
void ignoreIOError(IceConn) {}

Bool allowAnyHost(char *)
{
    return True;
}

Status registerClient(SmsConn connection, SmPointer data, char *previousId)
{
    // The callback owns the previous ID and frees it. It is not looked up: each registration gets
    // a newly generated ID.
    std::free(previousId);
    auto *d = static_cast<XSessionManager::Private *>(data);
    char *id = SmsGenerateClientID(connection);
    const Status ok = SmsRegisterClientReply(connection, id);
    std::free(id);
    d->client = connection;
    return ok;
}

void saveYourselfDone(SmsConn connection, SmPointer data, Bool)
{
    auto *d = static_cast<XSessionManager::Private *>(data);
    // A save that endSession() did not ask for ends here, without "die".
    if (d->endRequested) {
        SmsDie(connection);
        d->saidDie = true;
    }
}

void closeConnection(SmsConn connection, SmPointer data, int count, char **reasons)
{
    auto *d = static_cast<XSessionManager::Private *>(data);
    SmFreeReasons(count, reasons);
    // Another client may have registered since; that one stays.
    if (d->client == connection)
        d->client = nullptr;
    SmsCleanUp(connection);
}

void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    // The callback owns the array as well as its elements.
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer)
{
    // setProperties() keeps nothing, so the answer is an empty list.
    SmsReturnProperties(connection, 0, nullptr);
}

void interactRequest(SmsConn connection, SmPointer, int)
{
    SmsInteract(connection);
}

void nothing(SmsConn, SmPointer, Bool) {}

void phase2(SmsConn connection, SmPointer)
{
    // Granted at once: phase two exists to wait for other clients, and only one is tracked here.
    SmsSaveYourselfPhase2(connection);
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// newClient() takes the callbacks' data from here, and start() refuses to run while it is set.
XSessionManager::Private *current = nullptr;

Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    SmPointer data = current;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client = {registerClient, data};
    callbacks->interact_request = {interactRequest, data};
    callbacks->interact_done = {nothing, data};
    callbacks->save_yourself_request = {saveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {phase2, data};
    callbacks->save_yourself_done = {saveYourselfDone, data};
    callbacks->close_connection = {closeConnection, data};
    callbacks->set_properties = {setProperties, data};
    callbacks->delete_properties = {deleteProperties, data};
    callbacks->get_properties = {getProperties, data};
    return True;
}

} // namespace

XSessionManager::XSessionManager() : d(std::make_unique<Private>()) {}

XSessionManager::~XSessionManager()
{
    // The notifiers go first: they watch sockets that IceFreeListenObjs() closes, and their
    // handlers use the listeners.
    d->notifiers.clear();
    if (d->listeners)
        IceFreeListenObjs(d->listenerCount, d->listeners);
    current = nullptr;
}

QByteArray XSessionManager::start()
{
    if (current)
        return "one session manager per process";
    current = d.get();
    char error[256] = {};
    IceSetIOErrorHandler(ignoreIOError);
    if (!SmsInitialize("mirelo-test", "1.0", newClient, d.get(), allowAnyHost, sizeof error, error))
        return QByteArray("SmsInitialize: ") + error;
    if (!IceListenForConnections(&d->listenerCount, &d->listeners, sizeof error, error) || d->listenerCount == 0)
        return QByteArray("IceListenForConnections: ") + error;
    for (int i = 0; i < d->listenerCount; ++i) {
        IceListenObj listener = d->listeners[i];
        IceSetHostBasedAuthProc(listener, allowAnyHost);
        auto notifier =
            std::make_unique<QSocketNotifier>(IceGetListenConnectionNumber(listener), QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this, listener] {
            IceAcceptStatus status;
            if (IceConn connection = IceAcceptConnection(listener, &status))
                d->watch(this, connection);
        });
        d->notifiers.push_back(std::move(notifier));
    }
    // Joins the listeners' network IDs with commas, the form SESSION_MANAGER takes. The string is
    // allocated by ICE, so it is copied and freed.
    char *ids = IceComposeNetworkIdList(d->listenerCount, d->listeners);
    d->address = ids;
    std::free(ids);
    return {};
}

QByteArray XSessionManager::address() const
{
    return d->address;
}

bool XSessionManager::hasClient() const
{
    return d->client != nullptr;
}

void XSessionManager::endSession()
{
    if (!d->client)
        return;
    // Set before the request goes out, since saveYourselfDone() reads it to tell this save from
    // others.
    d->endRequested = true;
    SmsSaveYourself(d->client, SmSaveBoth, True, SmInteractStyleNone, False);
}

bool XSessionManager::saidDie() const
{
    return d->saidDie;
}
