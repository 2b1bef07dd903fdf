#pragma once

#include <QJsonArray>
#include <QJsonValue>

// The service's own reading of a history entry as the cloud interface writes
// it, independent of the application's model classes, so a client whose
// entries differ from the interface is refused instead of being checked by
// the very reader that made them:
//   "id"         string, a UUID as 36 upper-case hexadecimal 8-4-4-4-12 characters
//   "kind"       "text", "image" or "url"
//   "title", "text", "source", "note"   strings
//   "imagePath", "html", "rtfPath"      strings, or left out
//   "fileURLs"   array of strings
//   "createdAt"  number: seconds since 2001-01-01T00:00:00Z, not past tomorrow
//   "favorite", "pinned"                Booleans
// Other keys are ignored.
class DevCloudHistoryCheck
{
public:
    // `nowSinceReference`: the service's clock in seconds since 2001-01-01.
    static bool isEntry(const QJsonValue &value, double nowSinceReference);
    static bool isList(const QJsonArray &items, double nowSinceReference);
    static double nowSinceReference();
};
