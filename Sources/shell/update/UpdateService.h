#pragma once

#include "UpdateRelease.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class DesktopOpener;
class HttpCall;
class QSaveFile;
class HttpTransport;
struct HttpResponse;

// Finds out about newer releases from the release manifest and, when the
// user asks, downloads the package into the per-user update folder and
// hands it to the desktop to open. It never runs or installs anything
// itself. Every outcome is reported through statusMessage only.
class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<UpdateRelease> latestRelease READ latestRelease NOTIFY latestReleaseChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)

public:
    static constexpr int kDefaultCheckTimeoutMs = 12000;
    static constexpr int kDefaultDownloadTimeoutMs = 15000;
    // A manifest is a few lines; anything near this is not one.
    static constexpr qint64 kMaxManifestBytes = 1024 * 1024;
    // Packages go straight to disk; this only bounds what a host can make
    // us write.
    static constexpr qint64 kDefaultMaxPackageBytes = qint64(2) * 1024 * 1024 * 1024;

    // `manifestUrl`: the build's manifest address; empty, blank or not a URL
    // means updates are not configured. `currentVersion`: the build's
    // version; empty means unknown ("0.2.0"). Reads and starts nothing.
    UpdateService(HttpTransport &transport, DesktopOpener &opener, const QString &manifestUrl,
                  const QString &currentVersion, QObject *parent = nullptr);
    ~UpdateService() override;

    // Where packages are saved; default CacheLocation + "/updates".
    // Created with mode 0700 when a download starts; a link or another
    // user's folder in its place fails the download.
    QString updateFolder() const;
    void setUpdateFolder(const QString &path);

    // Transfer timeouts: no data moving for this long fails the request.
    void setTimeouts(int checkMs, int downloadMs);
    // A larger package fails the download.
    void setMaxPackageBytes(qint64 bytes) { m_maxPackageBytes = bytes; }

    const std::optional<UpdateRelease> &latestRelease() const { return m_latestRelease; }
    bool isChecking() const { return m_isChecking; }
    bool isInstalling() const { return m_isInstalling; }
    const QString &statusMessage() const { return m_statusMessage; }
    const QString &currentVersion() const { return m_currentVersion; }
    // The last checked release is newer than this build.
    bool updateAvailable() const;

public Q_SLOTS:
    // Returns at once. A silent check says nothing when updates are not
    // configured; otherwise it reports like a user's check.
    void checkForUpdates(bool silent = false);
    // Downloads and opens the latest release's package; does nothing unless
    // an update is available and no installation is running.
    void installLatest();

Q_SIGNALS:
    // Each fires on every assignment, also of an unchanged value.
    void latestReleaseChanged();
    void isCheckingChanged();
    void isInstallingChanged();
    void statusMessageChanged();
    // Fires together with latestReleaseChanged.
    void updateAvailableChanged();

private:
    std::optional<QUrl> manifestUrl() const;
    void finishCheck(const HttpResponse &response);
    void failCheck(const QString &reason);
    void finishInstall(QSaveFile &file, const HttpResponse &response);
    void failInstall(const QString &reason);
    std::optional<QString> prepareUpdateFolder();
    // Why the package may not be saved at `path`, if it may not.
    std::optional<QString> checkPackagePath(const QString &path) const;

    void setLatestRelease(const UpdateRelease &release);
    void setIsChecking(bool value);
    void setIsInstalling(bool value);
    void setStatusMessage(const QString &value);

    HttpTransport &m_transport;
    DesktopOpener &m_opener;
    const QString m_manifestText;
    const QString m_currentVersion;
    QString m_updateFolder;
    int m_checkTimeoutMs = kDefaultCheckTimeoutMs;
    int m_downloadTimeoutMs = kDefaultDownloadTimeoutMs;
    qint64 m_maxPackageBytes = kDefaultMaxPackageBytes;

    std::optional<UpdateRelease> m_latestRelease;
    bool m_isChecking = false;
    bool m_isInstalling = false;
    QString m_statusMessage;
};
