/*
 * Passes URLs to the desktop's default handler and asks the file manager over the session bus to
 * show a file, opening the containing folder instead when there is no bus or the call ends in an
 * error.
 */
#include "QtDesktopOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>

namespace {

void openFolderOf(const QUrl &file)
{
    QDesktopServices::openUrl(file.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
}

} // namespace

bool QtDesktopOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void QtDesktopOpener::revealFile(const QUrl &file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(file);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The URL is captured by value because revealFile has returned by then; no answer within 5000
    // ms also counts as an error.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [file](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openFolderOf(file);
        w->deleteLater();
    });
}
