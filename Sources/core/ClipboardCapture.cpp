/*
 * Turns a clipboard snapshot into at most one history entry, trying text, then files, then image
 * data. Text and file entries are built at once, while an image comes back as a function that does
 * the decoding and writing when it is called. RTF and image data go into freshly named files and
 * the entry holds their path. The settings can turn off text, links, rich text and images, and the
 * source application is looked up during the capture in each case.
 */
#include "ClipboardCapture.h"

#include "BuildConfig.h"
#include "ClipboardSnapshot.h"
#include "ImageCodec.h"
#include "PlainJson.h"
#include "SettingsStore.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>

namespace {
QString withoutAppSuffix(QString name)
{
    return name.remove(QStringLiteral(".app"));
}

// Writes bytes as they are (no temporary file: a fresh name nobody reads yet).
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The permissions give the owner alone read and write access to a file created here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    // Closing writes out what is still buffered, so the error is read after it; a full `write`
    // count alone does not prove that the bytes arrived.
    return ok && file.error() == QFileDevice::NoError;
}

// The random UUID stands in for a check that the name is free, which matters because
// `writeNewFile` truncates what it opens. `extension` includes its dot.
QString freshFileName(const QString &folder, const QString &extension)
{
    return folder + QLatin1Char('/') + PlainJson::uuidText(QUuid::createUuid()) + extension;
}
}

QString ClipboardCapture::fileNameSeparator()
{
    return QStringLiteral("、");
}

QString ClipboardCapture::imageTitle()
{
    return QStringLiteral("图片");
}

ClipboardCapture::ClipboardCapture(Workspace &workspace, SettingsStore &settings)
    : m_workspace(workspace), m_settings(settings)
{
}

bool ClipboardCapture::setting(const char *key) const
{
    return m_settings.boolValue(QString::fromLatin1(key), true);
}

ClipboardCapture::Result ClipboardCapture::capture(const ClipboardSnapshot &snapshot,
                                                   const QString &lastExternalApplicationName,
                                                   const Folders &folders) const
{
    // Refuses the snapshot as a whole before its content is taken: files and images in it are not
    // tried either.
    if (snapshot.isMarkedSecret() || snapshot.textAndHtmlBytes() > maxTextAndHtmlBytes)
        return {};
    const std::optional<QString> string = snapshot.text();
    if (string) {
        const QString text = string->trimmed();
        // Text that is more than whitespace settles the capture. If a setting refuses it, the
        // result is empty and an image offered beside it is not taken instead; blank text lets
        // files and images have their turn.
        if (!text.isEmpty()) {
            std::optional<Result> result = captureText(snapshot, text, lastExternalApplicationName, folders);
            return result ? *result : Result();
        }
    }
    if (std::optional<ClipboardItem> item = captureFiles(snapshot, lastExternalApplicationName))
        return {std::move(item), std::nullopt, {}};
    return {std::nullopt, std::nullopt, captureImage(snapshot, lastExternalApplicationName, folders)};
}

std::optional<ClipboardCapture::Result> ClipboardCapture::captureText(const ClipboardSnapshot &snapshot,
                                                                      const QString &text,
                                                                      const QString &lastExternal,
                                                                      const Folders &folders) const
{
    // The kind is fixed before the settings are asked, so with links turned off a link is dropped,
    // not kept as plain text.
    const ClipKind kind = looksLikeURL(text) ? ClipKind::url : ClipKind::text;
    const bool captureText = setting("captureText");
    const bool captureURLs = setting("captureURLs");
    if ((kind == ClipKind::url && !captureURLs) || (kind == ClipKind::text && !captureText))
        return std::nullopt;
    const QString source = sourceName(snapshot, lastExternal);

    std::optional<QString> html;
    std::optional<QString> rtfPath;
    if (setting("captureRichText")) {
        html = snapshot.html();
        if (const std::optional<QByteArray> rtf = snapshot.rtf()) {
            const QString path = freshFileName(folders.richData(), QStringLiteral(".rtf"));
            // A failed write leaves the path empty; the entry is still made with its text and
            // HTML.
            if (writeNewFile(path, *rtf))
                rtfPath = path;
        }
    }
    ClipboardItem item(kind, text, text, std::nullopt, html, rtfPath, {}, source);
    return Result{std::move(item), text};
}

// Stores copied files as a text entry that carries their paths, with the joined names as both
// title and text: /a/x.txt and /a/y give "x.txt、y". No capture setting is asked.
std::optional<ClipboardItem> ClipboardCapture::captureFiles(const ClipboardSnapshot &snapshot,
                                                            const QString &lastExternal) const
{
    const QList<QUrl> urls = snapshot.fileUrls();
    if (urls.isEmpty())
        return std::nullopt;
    const QString source = sourceName(snapshot, lastExternal);
    QStringList names;
    QStringList paths;
    for (const QUrl &url : urls) {
        // `cleanPath` drops a trailing slash, so the folder /a/docs/ is named "docs"; without it
        // the last section would be empty.
        const QString path = QDir::cleanPath(url.toLocalFile());
        paths.append(path);
        names.append(path.section(QLatin1Char('/'), -1));
    }
    const QString title = names.join(fileNameSeparator());
    return ClipboardItem(ClipKind::text, title, title, std::nullopt, std::nullopt, std::nullopt, paths, source);
}

// Returns an empty function when images are turned off or the snapshot has no image data, so a
// caller must test it before calling.
std::function<std::optional<ClipboardItem>()> ClipboardCapture::captureImage(const ClipboardSnapshot &snapshot,
                                                                             const QString &lastExternal,
                                                                             const Folders &folders) const
{
    if (!setting("captureImages"))
        return {};
    // PNG first, TIFF when the PNG gives nothing usable.
    QList<QByteArray> candidates;
    for (const std::optional<QByteArray> &data : {snapshot.png(), snapshot.tiff()}) {
        if (data && !data->isEmpty())
            candidates.append(*data);
    }
    if (candidates.isEmpty())
        return {};
    const QString source = sourceName(snapshot, lastExternal);
    const QString path = freshFileName(folders.images(), QStringLiteral(".tiff"));
    // Everything is captured by value, so the function needs neither the snapshot nor this object
    // later, and the source stays the one found at capture time.
    return [candidates, source, path]() -> std::optional<ClipboardItem> {
        // The first candidate that converts is written and ends the loop, so one path serves both.
        // If none converts, no file is written and there is no entry.
        for (const QByteArray &data : candidates) {
            const std::optional<QByteArray> tiff = ImageCodec::tiffFromImageData(data);
            if (!tiff)
                continue;
            writeNewFile(path, *tiff); // a failed write still gives the entry
            return ClipboardItem(ClipKind::image, imageTitle(), QString(), path, std::nullopt, std::nullopt, {},
                                 source);
        }
        return std::nullopt;
    };
}

bool ClipboardCapture::looksLikeURL(const QString &text)
{
    // A URL's scheme leads it: any other text is no link, and is not parsed
    // (a copied log of megabytes would take QUrl a tenth of a second).
    static const QString schemes[] = {QStringLiteral("http:"), QStringLiteral("https:"), QStringLiteral("ftp:")};
    if (std::none_of(std::begin(schemes), std::end(schemes),
                     [&](const QString &scheme) { return text.startsWith(scheme, Qt::CaseInsensitive); }))
        return false;
    // Strict mode refuses spaces and line breaks, so a link followed by more words counts as text.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

// Either sign is enough: the running process itself, or another process with the same bundle
// identifier.
bool ClipboardCapture::isOwnApplication(const QString &bundleIdentifier, bool isCurrentProcess) const
{
    return isCurrentProcess || bundleIdentifier == BuildConfig::bundleId();
}

// Falls back step by step: declared identifier or clipboard owner, then the frontmost application,
// then `lastExternal`. This program is passed over as owner and as frontmost application, so
// copying while it is in front can still name the application used before.
QString ClipboardCapture::sourceName(const ClipboardSnapshot &snapshot, const QString &lastExternal) const
{
    // The identifier a source declares, else the clipboard's owner.
    if (const std::optional<QString> id = snapshot.sourceBundleIdentifier()) {
        // A declared identifier without a known name goes straight on to the frontmost
        // application; the owner is asked when no identifier is declared.
        if (const std::optional<QString> name = m_workspace.applicationName(*id))
            return withoutAppSuffix(*name);
    } else if (const std::optional<RunningApplication> owner = snapshot.ownerApplication()) {
        if (!isOwnApplication(owner->bundleIdentifier, owner->isCurrentProcess)) {
            if (!owner->localizedName.isEmpty())
                return withoutAppSuffix(owner->localizedName);
            if (!owner->bundleIdentifier.isEmpty()) {
                if (const std::optional<QString> name = m_workspace.applicationName(owner->bundleIdentifier))
                    return withoutAppSuffix(*name);
            }
        }
    }
    if (const std::optional<RunningApplication> front = m_workspace.frontmostApplication()) {
        if (!isOwnApplication(front->bundleIdentifier, front->isCurrentProcess))
            return front->localizedName.isEmpty() ? lastExternal : front->localizedName;
    }
    return lastExternal;
}
