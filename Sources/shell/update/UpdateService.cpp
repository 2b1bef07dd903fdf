/*
 * Checks a manifest for a newer release, then downloads and opens its package on request. A check
 * runs from checkForUpdates through the transport to finishCheck, which stores the release;
 * installLatest copies that release, prepares the folder and streams the body into a QSaveFile,
 * which finishInstall commits and opens. Checking and installing have a flag each, raised at the
 * start and dropped as the last step, and a second call of the same kind returns at once while it
 * is up. Failures after the start end in failCheck or failInstall, which set the status message
 * first.
 */
#include "UpdateService.h"

#include "DesktopOpener.h"
#include "HttpTransport.h"
#include "UpdateManifest.h"
#include "UpdatePackage.h"
#include "UpdateVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

// Used when the constructor is given an empty version, so that updateAvailable has something to
// compare with.
const QString kFallbackVersion = QStringLiteral("0.2.0");

// `tooLarge`: what to say of a body past its limit.
QString transferFailure(const HttpResponse &r, const QString &tooLarge)
{
    // The transport's error goes before the status. Only None leaves the switch, and then the
    // answer itself is at fault: a 404 gives "HTTP 404". With no default case, a compiler can warn
    // when the enum gains a value.
    switch (r.error) {
    case HttpResponse::Error::None:
        break;
    case HttpResponse::Error::Redirect:
        return QStringLiteral("服务器的重定向不安全或次数过多。");
    case HttpResponse::Error::TooLarge:
        return tooLarge;
    case HttpResponse::Error::SinkWrite:
        return QStringLiteral("无法保存下载的数据。");
    case HttpResponse::Error::Connection:
        return QStringLiteral("无法连接到服务器。");
    case HttpResponse::Error::Timeout:
        return QStringLiteral("请求超时。");
    case HttpResponse::Error::Cancelled:
        return QStringLiteral("请求已取消。");
    case HttpResponse::Error::Other:
        return QStringLiteral("网络连接出错。");
    }
    if (!r.isHttp)
        return QStringLiteral("服务器响应无效。");
    return QStringLiteral("服务器响应无效（HTTP %1）。").arg(r.status);
}

} // namespace

UpdateService::UpdateService(HttpTransport &transport, DesktopOpener &opener, const QString &manifestUrl,
                             const QString &currentVersion, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_opener(opener)
    , m_manifestText(manifestUrl)
    , m_currentVersion(currentVersion.isEmpty() ? kFallbackVersion : currentVersion)
{
}

UpdateService::~UpdateService() = default; // running calls are children and go with us

QString UpdateService::updateFolder() const
{
    if (!m_updateFolder.isEmpty())
        return m_updateFolder;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
}

void UpdateService::setUpdateFolder(const QString &path)
{
    // An empty path brings back the folder in the cache location. The folder is read anew at each
    // use, so changing it during a download makes checkPackagePath refuse the finished file.
    m_updateFolder = path;
}

void UpdateService::setTimeouts(int checkMs, int downloadMs)
{
    // Copied into a request when it is built; a call already running keeps its old limit.
    m_checkTimeoutMs = checkMs;
    m_downloadTimeoutMs = downloadMs;
}

bool UpdateService::updateAvailable() const
{
    // The newest release seen may equal the running version or be older; it is still stored, but
    // not offered or installed.
    return m_latestRelease
        && UpdateVersion::compareVersions(m_latestRelease->version, m_currentVersion)
        == UpdateVersion::Order::Descending;
}

std::optional<QUrl> UpdateService::manifestUrl() const
{
    // A blank address and an invalid one both give nullopt, so checkForUpdates reports either as
    // not configured.
    if (m_manifestText.trimmed().isEmpty())
        return std::nullopt;
    // Parsed as given: an address with stray blanks around it is not one.
    const QUrl url(m_manifestText, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void UpdateService::checkForUpdates(bool silent)
{
    if (m_isChecking)
        return;
    const std::optional<QUrl> url = manifestUrl();
    if (!url) {
        // The silent flag mutes this message alone; once a check has started, its progress and
        // outcome are set either way.
        if (!silent)
            setStatusMessage(QStringLiteral("更新服务尚未配置，请先在发布服务器提供更新清单。"));
        return;
    }
    setIsChecking(true);
    setStatusMessage(QStringLiteral("正在检查更新…"));

    // Only the web: a file: or data: manifest would let a build setting read
    // local data into the release.
    if (!UpdatePackage::isWebUrl(*url)) {
        // Failing from the event loop lets the caller return first, as with a real request. The
        // timer is bound to this object and is dropped with it.
        QTimer::singleShot(0, this, [this] { failCheck(QStringLiteral("更新清单地址必须是 http 或 https 地址。")); });
        return;
    }
    HttpRequest request;
    request.url = *url;
    request.timeoutMs = m_checkTimeoutMs;
    // No credentials go with it, so the release host may send us to a mirror.
    request.redirects = HttpRequest::Redirects::NoLessSafe;
    request.maxBodyBytes = kMaxManifestBytes;
    HttpCall *call = m_transport.send(request);
    // As a child, a running call is destroyed with the service. The handler is connected after
    // send, so it relies on finished not being emitted from inside send.
    call->setParent(this);
    connect(call, &HttpCall::finished, this, [this, call] {
        // Deleted later because this runs inside the call's own signal, and finishCheck still
        // reads the response it holds.
        call->deleteLater();
        finishCheck(call->response());
    });
}

void UpdateService::finishCheck(const HttpResponse &response)
{
    if (!response.succeeded()) {
        failCheck(transferFailure(response, QStringLiteral("更新清单过大。")));
        return;
    }
    auto parsed = UpdateManifest::parse(response.body);
    if (const auto *error = std::get_if<UpdateManifest::Error>(&parsed)) {
        failCheck(error->message);
        return;
    }
    const UpdateRelease release = std::get<UpdateRelease>(std::move(parsed));
    // The parser accepts any valid address, an ftp: one included, so the scheme is tested before
    // the release is stored.
    if (!UpdatePackage::isWebUrl(release.downloadURL)) {
        failCheck(QStringLiteral("更新包地址必须是 http 或 https 地址。"));
        return;
    }
    // Stored before the message is chosen, since updateAvailable compares the stored release.
    setLatestRelease(release);
    setStatusMessage(updateAvailable() ? QStringLiteral("发现新版本 v") + release.version
                                       : QStringLiteral("当前已是最新版本"));
    setIsChecking(false);
}

void UpdateService::failCheck(const QString &reason)
{
    // The release found by an earlier check is left in place and can still be installed.
    setStatusMessage(QStringLiteral("检查更新失败：") + reason);
    setIsChecking(false);
}

void UpdateService::installLatest()
{
    if (!m_latestRelease || !updateAvailable() || m_isInstalling)
        return;
    // A later check may replace latestRelease; this run keeps its release.
    const UpdateRelease release = *m_latestRelease;
    setIsInstalling(true);
    setStatusMessage(QStringLiteral("正在下载 v") + release.version + QStringLiteral("…"));

    // Once the flag is up, every early return has to end in failInstall, or isInstalling would
    // stay set and block later installs.
    auto failLater = [this](const QString &reason) {
        QTimer::singleShot(0, this, [this, reason] { failInstall(reason); });
    };
    if (!UpdatePackage::isWebUrl(release.downloadURL))
        return failLater(QStringLiteral("更新包地址必须是 http 或 https 地址。"));
    // Decided by the manifest's address, before anything is fetched: only
    // package and archive types, never something the desktop would run.
    const QString extension = UpdatePackage::extensionFor(release.downloadURL);
    if (extension.isEmpty())
        return failLater(QStringLiteral("不支持的更新包类型，请使用 deb、rpm、zip、tar.gz、tgz 或 tar.xz 格式的更新包。"));
    if (const auto error = prepareUpdateFolder())
        return failLater(*error);

    const QDir folder(updateFolder());
    // Version "1.2/3" with type "deb" gives "Mirelo-更新-1.2_3.deb".
    const QString path = folder.absoluteFilePath(UpdatePackage::fileName(release.version, extension));
    if (const auto error = checkPackagePath(path))
        return failLater(*error);
    // Written as it arrives: a package is never held in memory.
    auto *file = new QSaveFile(path, this);
    // Where no temporary file can be made, open then fails instead of writing straight over an
    // earlier package.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly)) {
        delete file;
        return failLater(QStringLiteral("无法保存更新包到 %1。").arg(QDir::toNativeSeparators(path)));
    }

    HttpRequest request;
    request.url = release.downloadURL;
    request.timeoutMs = m_downloadTimeoutMs;
    request.redirects = HttpRequest::Redirects::NoLessSafe;
    request.maxBodyBytes = m_maxPackageBytes;
    request.bodySink = file;
    HttpCall *call = m_transport.send(request);
    call->setParent(this);
    // The sink now lives as long as the call writing to it. If the service goes away during a
    // download, both go with it, and QSaveFile drops what was not committed.
    file->setParent(call);
    connect(call, &HttpCall::finished, this, [this, call, file] {
        call->deleteLater();
        finishInstall(*file, call->response());
    });
}

std::optional<QString> UpdateService::prepareUpdateFolder()
{
    const QString folder = updateFolder();
    const QString shown = QDir::toNativeSeparators(folder);
    // Private to the user: the package must not be swapped by anyone else
    // between saving and opening. A link in the folder's place would send the
    // package wherever it points, and a folder of another user is theirs to swap.
    const auto refusal = [&shown](const QFileInfo &info) -> std::optional<QString> {
        // Tested before exists(), which follows links and is false for one that points nowhere.
        if (info.isSymLink())
            return QStringLiteral("更新目录 %1 是符号链接，已拒绝使用。").arg(shown);
        if (info.exists() && info.ownerId() != ::geteuid())
            return QStringLiteral("更新目录 %1 不属于当前用户，已拒绝使用。").arg(shown);
        return std::nullopt;
    };
    // Looked at before mkpath, so nothing is created through a link, and again after it, when the
    // folder has to exist. An absent folder passes this first look.
    if (const auto error = refusal(QFileInfo(folder)))
        return error;
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法创建更新目录 %1。").arg(shown);
    if (const auto error = refusal(QFileInfo(folder)))
        return error;
    // Applied on each install, so a folder left open to others by an earlier run is narrowed to
    // its owner.
    if (!QFileInfo(folder).isDir()
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("无法创建更新目录 %1。").arg(shown);
    return std::nullopt;
}

std::optional<QString> UpdateService::checkPackagePath(const QString &path) const
{
    const QDir folder(updateFolder());
    // Both sides are cleaned so that a spelling such as "a/../b" compares equal to "b". The file
    // has to sit directly in the folder, not deeper.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(folder.absolutePath()))
        return QStringLiteral("更新包路径无效。");
    // Only an earlier package is replaced; a link or folder of that name is
    // left alone rather than followed or removed.
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return QStringLiteral("%1 已存在且不是普通文件。").arg(QDir::toNativeSeparators(path));
    return std::nullopt;
}

void UpdateService::finishInstall(QSaveFile &file, const HttpResponse &response)
{
    const QString path = file.fileName();
    const QString shown = QDir::toNativeSeparators(path);
    auto discard = [&file] {
        // Removes the partial download at once.
        file.cancelWriting();
        // After cancelWriting, commit renames nothing and drops the temporary file; an earlier
        // package at the path stays as it was.
        file.commit();
    };
    if (!response.succeeded()) {
        discard();
        // A write failure is reported here with the path, which transferFailure does not know.
        failInstall(response.error == HttpResponse::Error::SinkWrite
                        ? QStringLiteral("无法保存更新包到 %1。").arg(shown)
                        : transferFailure(response, QStringLiteral("更新包过大。")));
        return;
    }
    // Again, in case something took the name while the download ran.
    if (const auto error = checkPackagePath(path)) {
        discard();
        failInstall(*error);
        return;
    }
    // Puts the finished file under its real name. Until this succeeds the path holds the earlier
    // package or nothing, so opening has to come after it.
    if (!file.commit()) {
        failInstall(QStringLiteral("无法保存更新包到 %1。").arg(shown));
        return;
    }
    // A refusal to open is not a failed install: the package stays on disk and the message says
    // where.
    if (m_opener.openUrl(QUrl::fromLocalFile(path)))
        setStatusMessage(QStringLiteral("更新包已打开，请按系统提示完成安装。"));
    else
        setStatusMessage(QStringLiteral("更新包已下载到 %1，但无法自动打开，请手动安装。").arg(shown));
    setIsInstalling(false);
}

void UpdateService::failInstall(const QString &reason)
{
    setStatusMessage(QStringLiteral("下载更新失败：") + reason);
    setIsInstalling(false);
}

void UpdateService::setLatestRelease(const UpdateRelease &release)
{
    m_latestRelease = release;
    Q_EMIT latestReleaseChanged();
    // updateAvailable is computed from the stored release, so it may change whenever that does.
    Q_EMIT updateAvailableChanged();
}

void UpdateService::setIsChecking(bool value)
{
    m_isChecking = value;
    Q_EMIT isCheckingChanged();
}

void UpdateService::setIsInstalling(bool value)
{
    m_isInstalling = value;
    Q_EMIT isInstallingChanged();
}

void UpdateService::setStatusMessage(const QString &value)
{
    // The signal goes out even when the text is the same as before.
    m_statusMessage = value;
    Q_EMIT statusMessageChanged();
}
