#pragma once

#include <QDateTime>
#include <QString>

// The age of `date` as a short Chinese text for history rows: seconds,
// minutes, hours and days ("5 分钟前"), then from seven days on the date's
// month and day ("3月5日") in the local time zone.
QString legacyRelativeTime(const QDateTime &date);
// Same, measured against `now` (for tests).
QString legacyRelativeTime(const QDateTime &date, const QDateTime &now);
