#include "DownloadOutputParser.h"

#include "UnicodeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList DownloadOutputParser::takeLines(QString &pending, const QString &chunk)
{
    // Past the limit a line's characters are dropped up to its break, so
    // output without line breaks can neither fill memory nor be scanned again
    // and again as it grows.
    const auto keep = [&pending](QStringView part) {
        QStringView kept = part.left(std::max<qsizetype>(0, maxLineLength - pending.size()));
        if (kept.size() < part.size() && !kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1); // never half a character
        pending += kept;
    };
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (isLineBreak(chunk.at(i))) {
            keep(QStringView(chunk).mid(start, i - start));
            lines << pending;
            pending.clear();
            start = i + 1;
        }
    }
    keep(QStringView(chunk).mid(start));
    return lines;
}

std::optional<double> DownloadOutputParser::percentage(const QString &line)
{
    const qsizetype percent = line.indexOf(QLatin1Char('%'));
    if (percent < 0)
        return std::nullopt;
    const QList<uint> before = QStringView(line).left(percent).toUcs4();
    // Walk back from the "%" to the last run of numerals and full stops.
    qsizetype end = before.size();
    while (end > 0 && !(before[end - 1] == '.' || UnicodeText::hasNumericType(before[end - 1])))
        --end;
    qsizetype begin = end;
    while (begin > 0 && (before[begin - 1] == '.' || UnicodeText::hasNumericType(before[begin - 1])))
        --begin;
    if (begin == end)
        return std::nullopt;
    const QString run = QString::fromUcs4(reinterpret_cast<const char32_t *>(before.constData() + begin), end - begin);
    // Only plain ASCII decimals read as numbers ("1.2.3" or "四" do not).
    static const QRegularExpression decimal(QStringLiteral("^(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!decimal.match(run).hasMatch())
        return std::nullopt;
    return run.toDouble() / 100.0;
}

std::optional<QString> DownloadOutputParser::savedPath(const QString &line)
{
    if (line.startsWith(QLatin1Char('/')))
        return line;
    // One JSON string and nothing else, as "%(filepath)j" prints it.
    if (!line.startsWith(QLatin1Char('"')) || !line.endsWith(QLatin1Char('"')))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson('[' + line.toUtf8() + ']');
    const QJsonArray array = document.array();
    if (array.size() != 1 || !array.first().isString() || array.first().toString().isEmpty())
        return std::nullopt;
    return array.first().toString();
}

std::optional<QString> DownloadOutputParser::location(const QString &line)
{
    // Before "Destination:", which a folder's name may hold.
    if (line.startsWith(QLatin1Char('"')))
        return savedPath(line);
    static const QString marker = QStringLiteral("Destination:");
    const qsizetype at = line.lastIndexOf(marker);
    if (at >= 0) {
        const QString path = line.mid(at + marker.size()).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    return savedPath(line);
}

QString DownloadOutputParser::failureMessage(const QString &lastLine)
{
    if (lastLine.startsWith(QLatin1String("ERROR:")))
        return lastLine;
    return QStringLiteral("下载失败：") + lastLine;
}
