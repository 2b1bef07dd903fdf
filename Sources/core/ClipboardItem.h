#pragma once

#include "ClipKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One entry of the history. Everything but favorite, note and pinned is
// fixed when the entry is made; `id` is its identity.
class ClipboardItem
{
public:
    static QString unknownSource(); // "来源未知"

    // Every entry made here gets a new random id. Arguments are stored as given.
    ClipboardItem(ClipKind kind, const QString &title, const QString &text,
                  const std::optional<QString> &imagePath, const std::optional<QString> &html,
                  const std::optional<QString> &rtfPath, const QStringList &fileURLs = {},
                  const QString &source = unknownSource(),
                  const QDateTime &createdAt = QDateTime::currentDateTimeUtc(), bool favorite = false,
                  const QString &note = QString(), bool pinned = false);

    QUuid id() const { return m_id; }
    ClipKind kind() const { return m_kind; }
    const QString &title() const { return m_title; }
    const QString &text() const { return m_text; }
    const std::optional<QString> &imagePath() const { return m_imagePath; }
    const std::optional<QString> &html() const { return m_html; }
    const std::optional<QString> &rtfPath() const { return m_rtfPath; }
    const QStringList &fileURLs() const { return m_fileURLs; }
    const QString &source() const { return m_source; }
    const QDateTime &createdAt() const { return m_createdAt; }

    bool favorite() const { return m_favorite; }
    void setFavorite(bool favorite);
    const QString &note() const { return m_note; }
    void setNote(const QString &note);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);

    // Bytes of the entry in the history file and the cloud's list (its
    // compact JSON object), kept up to date as it changes.
    qint64 encodedSize() const { return m_encodedSize; }

    // All thirteen fields equal (dates to the millisecond).
    friend bool operator==(const ClipboardItem &a, const ClipboardItem &b);
    friend bool operator!=(const ClipboardItem &a, const ClipboardItem &b) { return !(a == b); }

    // --- plain JSON coding
    // nullopt when the value is not an object, a required key is missing or
    // null, or any present key has the wrong type or form.
    static std::optional<ClipboardItem> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // All or nothing: one bad entry fails the whole array.
    static std::optional<QList<ClipboardItem>> listFromJson(const QJsonValue &value);
    static std::optional<QList<ClipboardItem>> listFromJsonBytes(const QByteArray &json);
    static QJsonArray listToJson(const QList<ClipboardItem> &items);
    static QByteArray listToJsonBytes(const QList<ClipboardItem> &items); // compact

private:
    friend class ClipboardItemCodec;

    ClipboardItem() = default;
    // Older builds wrote a placeholder instead of a real RTF file name.
    static bool isBrokenRtfPath(const QString &path);

    QUuid m_id;
    ClipKind m_kind = ClipKind::text;
    QString m_title;
    QString m_text;
    std::optional<QString> m_imagePath;
    std::optional<QString> m_html;
    std::optional<QString> m_rtfPath;
    QStringList m_fileURLs;
    QString m_source;
    QDateTime m_createdAt;
    bool m_favorite = false;
    QString m_note;
    bool m_pinned = false;
    qint64 m_encodedSize = 0;
};

// Every field moves as plain bytes (Qt's strings, lists and dates do), so
// lists of entries grow and insert by moving memory.
Q_DECLARE_TYPEINFO(ClipboardItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(QList<ClipboardItem>)
