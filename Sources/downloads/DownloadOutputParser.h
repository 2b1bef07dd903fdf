#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the downloader's output means: lines, progress percentages, the
// saved file's location and the failure text. Pure text rules, no state.
class DownloadOutputParser
{
public:
    // Longer lines keep only their first this many characters.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    // Appends `chunk` to `pending` and returns the lines it completes. Every
    // line-break character (LF, CR, VT, FF, NEL, U+2028, U+2029) ends a line,
    // so CR LF yields an empty line; the unterminated rest stays in `pending`.
    static QStringList takeLines(QString &pending, const QString &chunk);

    // The last run of numerals and full stops before the first "%", as a
    // fraction (42.3 gives 0.423); none when the run is missing or not a
    // plain decimal number. Not clamped.
    static std::optional<double> percentage(const QString &line);

    // The file path a trimmed line reports: the path of a JSON line, else the
    // text after the last "Destination:", else the whole line when it begins
    // with "/". It may be relative to the folder the downloader runs in.
    static std::optional<QString> location(const QString &line);

    // The path of a line that is nothing but a saved file's path: a line
    // that begins with "/", or one JSON string (how the downloader is asked
    // to print it, so that a line break in a folder's name stays inside it).
    static std::optional<QString> savedPath(const QString &line);

    // The message of a failed run from its last non-blank line.
    static QString failureMessage(const QString &lastLine);
};
