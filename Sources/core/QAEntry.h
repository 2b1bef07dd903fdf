#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// One prepared answer of the Q&A list; every field may change. `aliases`
// and `keywords` each hold several parts separated by "|". `id` is its identity.
struct QAEntry
{
    QUuid id;
    QString question;
    QString answer;
    QString aliases;
    QString keywords;
    QString category;
    QString note;
    bool enabled = true;

    QAEntry(const QString &question, const QString &answer, const QString &aliases = QString(),
            const QString &keywords = QString(), const QString &category = QString(),
            const QString &note = QString(), bool enabled = true, const QUuid &id = QUuid::createUuid())
        : id(id), question(question), answer(answer), aliases(aliases), keywords(keywords),
          category(category), note(note), enabled(enabled)
    {
    }

    friend bool operator==(const QAEntry &a, const QAEntry &b)
    {
        return a.id == b.id && a.question == b.question && a.answer == b.answer && a.aliases == b.aliases
            && a.keywords == b.keywords && a.category == b.category && a.note == b.note
            && a.enabled == b.enabled;
    }
    friend bool operator!=(const QAEntry &a, const QAEntry &b) { return !(a == b); }

    // --- plain JSON coding: all eight keys are required when reading.
    static std::optional<QAEntry> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // All or nothing: one bad entry fails the whole array.
    static std::optional<QList<QAEntry>> listFromJson(const QJsonValue &value);
    static std::optional<QList<QAEntry>> listFromJsonBytes(const QByteArray &json);
    static QJsonArray listToJson(const QList<QAEntry> &entries);
    static QByteArray listToJsonBytes(const QList<QAEntry> &entries); // compact
    static QList<QUuid> idsOf(const QList<QAEntry> &entries);
};

Q_DECLARE_METATYPE(QList<QAEntry>)
