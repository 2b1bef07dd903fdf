#include "RelativeTime.h"

#include <QLocale>

QString legacyRelativeTime(const QDateTime &date)
{
    return legacyRelativeTime(date, QDateTime::currentDateTimeUtc());
}

QString legacyRelativeTime(const QDateTime &date, const QDateTime &now)
{
    // msecsTo saturates to 0 for an invalid date, which reads as "just now".
    const qint64 elapsedMs = date.msecsTo(now);
    // Truncate toward zero; a date in the future counts as 0 s.
    const qint64 s = qMax<qint64>(0, elapsedMs / 1000);

    if (s < 60)
        return QString::number(qMax<qint64>(s, 1)) + QStringLiteral(" 秒前");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral(" 分钟前");
    if (s < 86400)
        return QString::number(s / 3600) + QStringLiteral(" 小时前");
    if (s < 604800)
        return QString::number(s / 86400) + QStringLiteral(" 天前");
    return QLocale(QLocale::Chinese, QLocale::China).toString(date.toLocalTime(), QStringLiteral("M月d日"));
}
