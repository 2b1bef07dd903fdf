#include "LegacyCopyQImporter.h"

#include "LegacyDataReader.h"
#include "RegularFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <zlib.h>

namespace {

const QString textPlain = QStringLiteral("text/plain");
const QString textPlainParameters = QStringLiteral("text/plain;");
const QString uriList = QStringLiteral("text/uri-list");
const QString textHtml = QStringLiteral("text/html");
const QString imagePrefix = QStringLiteral("image/");
const QString preferredImage = QStringLiteral("image/png");
const QString ownerWindowTitle = QStringLiteral("application/x-copyq-owner-window-title");
const QString createdAtFormat = QStringLiteral("application/x-copyq-private-created-at");
const QString filePrefix = QStringLiteral("FILE:");

// An exact "text/plain" wins over one with parameters; among those, the map's order decides.
std::optional<QString> textFormat(const QStringList &sortedNames)
{
    if (sortedNames.contains(textPlain))
        return textPlain;
    for (const QString &name : sortedNames) {
        if (name.startsWith(textPlainParameters))
            return name;
    }
    return std::nullopt;
}

std::optional<QString> imageFormat(const QStringList &sortedNames)
{
    if (sortedNames.contains(preferredImage))
        return preferredImage;
    for (const QString &name : sortedNames) {
        if (name.startsWith(imagePrefix))
            return name;
    }
    return std::nullopt;
}

// Whether makeItem could take `name` from an item with these formats; only
// those formats are worth decompressing.
bool isUsedFormat(const QString &name, const QStringList &sortedNames)
{
    if (name == uriList || name == textHtml || name == ownerWindowTitle || name == createdAtFormat)
        return true;
    return name == textFormat(sortedNames) || name == imageFormat(sortedNames);
}

// Like a plain UTF-8 decode elsewhere: invalid sequences become U+FFFD, and
// a leading byte-order mark stays part of the text.
QString utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString firstNonEmptyLine(const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                return text.mid(start, i - start);
            start = i + 1;
        }
    }
    return QString();
}

bool isWebUrl(const QString &text)
{
    // Cheap checks first: most entries are plain text, some are very long.
    static const QRegularExpression webScheme(QStringLiteral("^(https?|ftp):"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!webScheme.match(text).hasMatch())
        return false;
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false; // never part of a valid address
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

bool looksLikeZlibHeader(const uchar *p, qsizetype size)
{
    if (size < 2)
        return false;
    return (p[0] & 0x0F) == Z_DEFLATED && (p[0] >> 4) <= 7 && ((p[0] << 8) | p[1]) % 31 == 0;
}

// Inflates until exactly `size` bytes came out. The buffer grows with what
// the stream really produces, so a large announced size costs nothing by itself.
std::optional<QByteArray> inflateExactly(const uchar *input, qsizetype inputSize, qsizetype size, int windowBits)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return std::nullopt;
    zs.next_in = const_cast<Bytef *>(input);
    zs.avail_in = uInt(inputSize);

    QByteArray out;
    qsizetype produced = 0;
    while (produced < size) {
        if (produced == out.size())
            out.resize(std::min(size, std::max<qsizetype>(64 * 1024, produced * 2)));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc != Z_OK)
            break; // end of stream, corrupt data, or no more input
    }
    inflateEnd(&zs);
    if (produced != size)
        return std::nullopt;
    out.resize(size);
    return out;
}

bool isInside(const QString &canonicalPath, const QStringList &canonicalFolders)
{
    for (const QString &folder : canonicalFolders) {
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (canonicalPath.startsWith(prefix))
            return true;
    }
    return false;
}

// A referenced file is read only when it is, after resolving links, a
// regular file of bounded size inside one of the allowed folders: a crafted
// history must not pull arbitrary private files into entries that get uploaded.
std::optional<QByteArray> readReference(const QString &path, const QStringList &folders)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    QStringList canonicalFolders;
    for (const QString &folder : folders) {
        const QString c = QFileInfo(folder).canonicalFilePath();
        if (!c.isEmpty())
            canonicalFolders.append(c);
    }
    if (!isInside(canonical, canonicalFolders))
        return std::nullopt;
    return RegularFileReader::read(canonical, LegacyCopyQImporter::maxReferencedFileSize);
}

} // namespace

LegacyCopyQImporter::Result LegacyCopyQImporter::load(const QString &filePath, const QString &imageDestination)
{
    return load(filePath, imageDestination, defaultReferenceFolders(filePath));
}

LegacyCopyQImporter::Result LegacyCopyQImporter::load(const QString &filePath, const QString &imageDestination,
                                                      const QStringList &referenceFolders)
{
    QString error;
    const std::optional<QByteArray> data = RegularFileReader::read(filePath, -1, &error);
    if (!data)
        return {{}, LegacyImportError::unreadableFile(error)};
    return loadData(*data, imageDestination, referenceFolders);
}

LegacyCopyQImporter::Result LegacyCopyQImporter::loadData(const QByteArray &data, const QString &imageDestination,
                                                          const QStringList &referenceFolders)
{
    Result result;
    result.error = readItems(data, [&](const Values &values, const Files &files) {
        if (std::optional<ClipboardItem> item = makeItem(values, files, imageDestination, referenceFolders))
            result.items.append(std::move(*item));
    });
    if (result.error)
        result.items.clear();
    return result;
}

QStringList LegacyCopyQImporter::defaultReferenceFolders(const QString &filePath)
{
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QStringList folders{QFileInfo(filePath).absolutePath()};
    if (!dataRoot.isEmpty()) {
        folders.append(dataRoot + QStringLiteral("/ordina"));
        folders.append(dataRoot + QStringLiteral("/copyq"));
    }
    return folders;
}

std::optional<LegacyImportError> LegacyCopyQImporter::readItems(
    const QByteArray &data, const std::function<void(const Values &, const Files &)> &onItem)
{
    struct Stored
    {
        QByteArray bytes;
        bool compressed = false;
    };

    LegacyDataReader reader(data);
    const std::optional<qint32> count = reader.readInt32();
    if (!count || *count < 0 || *count > maxItemCount)
        return LegacyImportError::reader(LegacyImportError::notRecognised);

    for (qint32 i = 0; i < *count; ++i) {
        const std::optional<qint32> marker = reader.readInt32();
        if (!marker)
            break; // the file ends early: keep what was read
        if (*marker != -2)
            return LegacyImportError::reader(LegacyImportError::incompatible);
        const std::optional<qint32> formatCount = reader.readInt32();
        if (!formatCount || *formatCount < 0 || *formatCount > maxFormatCount)
            break;

        QMap<QString, Stored> stored;
        Files files;
        for (qint32 f = 0; f < *formatCount; ++f) {
            const std::optional<QString> name = reader.readQString();
            if (!name)
                return LegacyImportError::reader(LegacyImportError::incomplete);
            const std::optional<bool> compressed = reader.readBool();
            if (!compressed)
                return LegacyImportError::reader(LegacyImportError::incomplete);
            const std::optional<QByteArray> bytes = reader.readByteArray();
            if (!bytes)
                return LegacyImportError::reader(LegacyImportError::incomplete);

            const QString expanded = expandMime(*name);
            if (expanded.startsWith(filePrefix))
                files.insert(expanded.mid(filePrefix.size()), utf8(*bytes));
            else
                stored.insert(expanded, {*bytes, *compressed});
        }

        // Decompress only what an entry can be made from, whether or not a
        // file reference later replaces it, so a file full of large
        // compressed formats that nobody reads costs no memory.
        const QStringList inlineNames = stored.keys();
        QStringList allNames = inlineNames;
        if (!files.isEmpty()) {
            allNames += files.keys();
            allNames.sort();
        }
        Values values;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const bool decode = it->compressed
                && (isUsedFormat(it.key(), inlineNames) || isUsedFormat(it.key(), allNames));
            values.insert(it.key(), decode ? decompress(it->bytes) : it->bytes);
        }
        onItem(values, files);
    }
    return std::nullopt;
}

const QStringList &LegacyCopyQImporter::mimePrefixes()
{
    static const QStringList prefixes{
        QString(),
        QStringLiteral("application/x-copyq-window-title"),
        QStringLiteral("application/x-copyq-item-notes"),
        QStringLiteral("application/x-copyq-"),
        QStringLiteral("text/plain"),
        QStringLiteral("text/html"),
        QStringLiteral("text/uri-list"),
        QStringLiteral("image/"),
        QStringLiteral("text/"),
        QStringLiteral("application/"),
        QStringLiteral("audio/"),
        QStringLiteral("video/"),
        QString(),
        QString(),
        QString(),
        QString(),
    };
    return prefixes;
}

QString LegacyCopyQImporter::expandMime(const QString &name)
{
    if (name.isEmpty())
        return name;
    const char16_t c = name.at(0).unicode();
    int index = -1;
    if (c >= '0' && c <= '9')
        index = c - '0';
    else if (c >= 'a' && c <= 'f')
        index = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        index = c - 'A' + 10;
    if (index < 0)
        return name;
    return mimePrefixes().at(index) + name.mid(1);
}

QByteArray LegacyCopyQImporter::decompress(const QByteArray &data)
{
    if (data.size() < 5)
        return data;
    const qint32 size = qFromBigEndian<qint32>(data.constData());
    if (size <= 0 || size > maxDecompressedSize)
        return data;
    const auto *stream = reinterpret_cast<const uchar *>(data.constData() + 4);
    const qsizetype streamSize = data.size() - 4;
    // qCompress writes a zlib header and checksum around the DEFLATE data.
    if (looksLikeZlibHeader(stream, streamSize)) {
        if (std::optional<QByteArray> out = inflateExactly(stream, streamSize, size, MAX_WBITS))
            return *out;
    }
    if (std::optional<QByteArray> out = inflateExactly(stream, streamSize, size, -MAX_WBITS))
        return *out;
    return data;
}

QString LegacyCopyQImporter::imageExtension(const QString &formatName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9+.-]{1,16}$"));
    const QStringList parts = formatName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.last();
    if (last.startsWith(QLatin1Char('.')) || !plain.match(last).hasMatch())
        return QStringLiteral("img");
    return last;
}

std::optional<QDateTime> LegacyCopyQImporter::creationTime(const QByteArray &text)
{
    // [+-] digits [. digits] [(e|E) [+-] digits], with at least one mantissa digit.
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    const qsizetype numberStart = n > 0 && text[0] == '+' ? 1 : 0;
    qsizetype digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    bool negativeExponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        qsizetype exponentDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    double milliseconds = 0;
    const auto [end, ec] = std::from_chars(text.constData() + numberStart, text.constData() + n, milliseconds);
    if (ec == std::errc::result_out_of_range)
        milliseconds = negativeExponent ? 0.0 : HUGE_VAL; // underflow is zero, overflow is no time
    else if (ec != std::errc() || end != text.constData() + n)
        return std::nullopt;

    if (!std::isfinite(milliseconds / 1000.0) || std::fabs(milliseconds) >= 9.0e18)
        return std::nullopt;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(std::llround(milliseconds), Qt::UTC);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<ClipboardItem> LegacyCopyQImporter::makeItem(const Values &values, const Files &files,
                                                           const QString &imageDestination,
                                                           const QStringList &referenceFolders)
{
    Values merged = values;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (std::optional<QByteArray> bytes = readReference(it.value(), referenceFolders))
            merged.insert(it.key(), *bytes);
    }
    const QStringList names = merged.keys(); // sorted

    QString text;
    if (const std::optional<QString> name = textFormat(names))
        text = utf8(merged.value(*name));
    else if (merged.contains(uriList))
        text = firstNonEmptyLine(utf8(merged.value(uriList)));

    const QString source = merged.contains(ownerWindowTitle)
        ? utf8(merged.value(ownerWindowTitle))
        : ClipboardItem::unknownSource();

    std::optional<QDateTime> createdAt;
    if (merged.contains(createdAtFormat))
        createdAt = creationTime(merged.value(createdAtFormat));
    if (!createdAt)
        createdAt = QDateTime::currentDateTimeUtc();

    if (const std::optional<QString> image = imageFormat(names)) {
        QDir().mkpath(imageDestination);
        const QString fileName = QStringLiteral("legacy-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.')
            + imageExtension(*image);
        const QString path = QDir(imageDestination).absoluteFilePath(fileName);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(merged.value(*image)); // a failed write still gives the entry
        return ClipboardItem(ClipKind::image, QStringLiteral("图片"), QString(), path, std::nullopt,
                             std::nullopt, {}, source, *createdAt);
    }

    if (text.trimmed().isEmpty())
        return std::nullopt;
    const ClipKind kind = isWebUrl(text) ? ClipKind::url : ClipKind::text;
    std::optional<QString> html;
    if (merged.contains(textHtml))
        html = utf8(merged.value(textHtml));
    return ClipboardItem(kind, text, text, std::nullopt, html, std::nullopt, {}, source, *createdAt);
}
