#pragma once

#include <QString>

// The system's reasons for a failed file or process call, in Chinese.
namespace SystemErrorText {

// The reason for an error number (errno): the common ones in Chinese, any
// other in the system's own words.
QString reason(int errorCode);

// A text that ends with the system's words for an error number, as Qt
// reports them ("execvp: Exec format error"): that reason in Chinese. Other
// texts come back unchanged.
QString reasonFromText(const QString &text);

} // namespace SystemErrorText
