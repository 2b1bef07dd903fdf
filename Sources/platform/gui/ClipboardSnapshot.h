#pragma once

#include "RunningApplication.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// The clipboard's content at one moment, read lazily: each format is asked
// of the owner at most once per snapshot (an owner that does not answer costs
// seconds per request), and nothing is asked until a read needs it.
// Copies share the same cache.
class ClipboardSnapshot
{
public:
    // Where the data comes from. `formats` is the list as offered (X11
    // pseudo-targets such as "TARGETS" are filtered here); `fetch` returns
    // the bytes of one format; `owner` names the owning application.
    struct Source
    {
        QStringList formats;
        std::function<QByteArray(const QString &format)> fetch;
        std::function<std::optional<RunningApplication>()> owner;
    };

    ClipboardSnapshot(); // an empty clipboard
    explicit ClipboardSnapshot(Source source);
    // What was read already: `bytes` of some of the offered `formats`. The
    // others read as empty, and are listed by missingFormats() once asked for.
    static ClipboardSnapshot fromRead(QStringList formats, QHash<QString, QByteArray> bytes,
                                      std::function<std::optional<RunningApplication>()> owner);
    // Copies every format of `data` at once (for fakes and tests).
    static ClipboardSnapshot fromMimeData(const QMimeData &data,
                                          std::optional<RunningApplication> owner = std::nullopt);

    QStringList formats() const;
    bool hasFormat(const QString &format) const;
    // Raw bytes of one format; empty when the format is not offered.
    QByteArray data(const QString &format) const;
    // Offered formats that a read asked for but this snapshot does not hold
    // (only a snapshot made by fromRead() lacks any), in the order asked.
    QStringList missingFormats() const;

    // Real "text/plain" only: never text made up from a URL list.
    std::optional<QString> text() const;
    // Bytes of the text that text() reads plus those of "text/html", as offered.
    qint64 textAndHtmlBytes() const;
    // Listed types whose data is empty count as absent.
    std::optional<QString> html() const;            // "text/html"
    std::optional<QByteArray> rtf() const;          // "text/rtf", else "application/rtf"
    std::optional<QByteArray> png() const;          // "image/png"
    std::optional<QByteArray> tiff() const;         // "image/tiff"
    QList<QUrl> fileUrls() const;                   // file: entries of "text/uri-list", in order

    // The identifier a source put under "org.nspasteboard.source", trimmed; none when absent or blank.
    std::optional<QString> sourceBundleIdentifier() const;
    // The application owning the clipboard (X11: the CLIPBOARD selection owner).
    std::optional<RunningApplication> ownerApplication() const;
    // sourceBundleIdentifier() as an application (only its identifier is
    // set: look its name up with Workspace::applicationName), else
    // ownerApplication().
    std::optional<RunningApplication> sourceApplication() const;

    // The source asked that this content not be kept: "x-kde-passwordManagerHint"
    // = "secret" (any case, surrounding white space ignored), or "org.nspasteboard.ConcealedType" / "org.nspasteboard.TransientType".
    bool isMarkedSecret() const;

    static inline const QString SourceType = QStringLiteral("org.nspasteboard.source");
    // What text() reads, for Clipboard::read.
    static inline const QStringList TextFormats = {QStringLiteral("text/plain"),
                                                   QStringLiteral("text/plain;charset=utf-8")};

private:
    QString textFormat() const; // the format text() reads; empty when none
    struct State;
    std::shared_ptr<State> d;
};
