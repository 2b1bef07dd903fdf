#include "LegacyCopyQImporter.h"

#include "ImageFileWriter.h"
#include "LegacyDataReader.h"
#include "LegacyItemIndex.h"
#include "LegacyLoader.h"
#include "PlainJson.h"
#include "RandomUuid.h"
#include "RegularFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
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

bool isTextFormat(const QString &name)
{
    return name == textPlain || name.startsWith(textPlainParameters);
}

// The text and image formats an entry would be made from, found in one pass:
// an exact "text/plain" wins over one with parameters (it sorts first anyway)
// and "image/png" over other images; otherwise the map's order decides.
struct ChosenFormats
{
    QString text;
    QString image;

    explicit ChosenFormats(const QStringList &sortedNames)
    {
        for (const QString &name : sortedNames) {
            if (text.isEmpty() && isTextFormat(name))
                text = name;
            if (name == preferredImage || (image.isEmpty() && name.startsWith(imagePrefix)))
                image = name;
        }
    }

    // Whether makeItem could take `name`; only those formats are worth decompressing.
    bool uses(const QString &name) const
    {
        return name == text || name == image || name == uriList || name == textHtml || name == ownerWindowTitle
            || name == createdAtFormat;
    }
};

// How many bytes at the end start a UTF-8 sequence that the data cuts off
// (a lead byte and fitting continuation bytes, too few of them); 0 if none.
qsizetype cutSequenceLength(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype have = 1; have <= 3 && have <= n; ++have) {
        const uchar lead = uchar(bytes[n - have]);
        if (lead >= 0x80 && lead <= 0xBF)
            continue; // a continuation byte: look further back
        const int need = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                      : 0;
        if (have >= need)
            return 0;
        if (have >= 2) {
            // The second byte's narrower ranges (no overlong forms, surrogates or code points past U+10FFFF).
            const uchar second = uchar(bytes[n - have + 1]);
            const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high)
                return 0;
        }
        return have;
    }
    return 0;
}

// Like a plain UTF-8 decode elsewhere: invalid sequences become U+FFFD, so
// does a sequence cut off at the end (one U+FFFD for it), and a leading
// byte-order mark stays part of the text.
QString utf8(const QByteArray &bytes)
{
    const qsizetype cut = cutSequenceLength(bytes);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes).chopped(cut));
    if (cut > 0)
        text += QChar(QChar::ReplacementCharacter);
    return text;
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
    const bool webScheme = text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive);
    if (!webScheme)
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

QStringList canonicalFolders(const QStringList &folders)
{
    QStringList canonical;
    for (const QString &folder : folders) {
        const QString c = QFileInfo(folder).canonicalFilePath();
        if (!c.isEmpty())
            canonical.append(c);
    }
    return canonical;
}

// Inside one of the folders, and no part below that folder is hidden: a
// legacy folder's tree may still hold a ".ssh" or ".gnupg".
bool isAllowed(const QString &canonicalPath, const QStringList &canonicalFolders)
{
    for (const QString &folder : canonicalFolders) {
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (!canonicalPath.startsWith(prefix))
            continue;
        bool hidden = false;
        for (const QStringView part : QStringView(canonicalPath).mid(prefix.size()).split(QLatin1Char('/')))
            hidden = hidden || part.startsWith(QLatin1Char('.'));
        if (!hidden)
            return true;
    }
    return false;
}

// A referenced file is read only when it is, after resolving links, a
// regular file of bounded size inside one of the allowed folders: a crafted
// history must not pull arbitrary private files into entries that get uploaded.
std::optional<QByteArray> readReference(const QString &path, const QStringList &canonicalFolders,
                                        LegacyByteBudget *budget)
{
    if (path.isEmpty() || canonicalFolders.isEmpty())
        return std::nullopt;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !isAllowed(canonical, canonicalFolders))
        return std::nullopt;
    const qint64 limit = budget ? std::min(LegacyCopyQImporter::maxReferencedFileSize, budget->remaining())
                                : LegacyCopyQImporter::maxReferencedFileSize;
    std::optional<QByteArray> bytes = RegularFileReader::read(canonical, limit);
    if (bytes && budget && !budget->take(bytes->size()))
        return std::nullopt;
    return bytes;
}

QString resolvedFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// Whether a folder's tree takes in the whole home folder: "/", the home
// folder itself or a folder above it.
bool holdsHome(const QString &folder)
{
    const QString path = resolvedFolder(folder);
    if (path == QLatin1String("/"))
        return true;
    const QString home = resolvedFolder(QDir::homePath());
    return home == path || home.startsWith(path + QLatin1Char('/'));
}

} // namespace

LegacyCopyQImporter::Result LegacyCopyQImporter::load(const QString &filePath, const QString &imageDestination)
{
    return load(filePath, imageDestination, defaultReferenceFolders(filePath));
}

LegacyCopyQImporter::Result LegacyCopyQImporter::load(const QString &filePath, const QString &imageDestination,
                                                      const QStringList &referenceFolders,
                                                      const Selection *selection)
{
    RegularFileReader::Failure error = RegularFileReader::Failure::other;
    const std::optional<QByteArray> data = RegularFileReader::read(filePath, maxFileSize, &error);
    if (!data)
        return {{}, LegacyImportError::unreadableFile(error)};
    LegacyByteBudget budget = LegacyByteBudget::forFileSize(data->size());
    return loadData(*data, imageDestination, referenceFolders, budget, selection);
}

LegacyCopyQImporter::Result LegacyCopyQImporter::loadData(const QByteArray &data, const QString &imageDestination,
                                                          const QStringList &referenceFolders)
{
    LegacyByteBudget budget = LegacyByteBudget::forFileSize(data.size());
    return loadData(data, imageDestination, referenceFolders, budget);
}

LegacyCopyQImporter::Result LegacyCopyQImporter::loadData(const QByteArray &data, const QString &imageDestination,
                                                          const QStringList &referenceFolders,
                                                          LegacyByteBudget &budget, const Selection *selection,
                                                          int threads)
{
    return LegacyLoader::run(data, imageDestination, referenceFolders, budget, selection, threads);
}

QStringList LegacyCopyQImporter::defaultReferenceFolders(const QString &filePath)
{
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QStringList folders;
    // A file picked straight from the home folder (or "/") must not open the whole of it.
    const QString own = QFileInfo(filePath).absolutePath();
    if (!holdsHome(own))
        folders.append(own);
    if (!dataRoot.isEmpty()) {
        folders.append(dataRoot + QStringLiteral("/ordina"));
        folders.append(dataRoot + QStringLiteral("/copyq"));
    }
    return folders;
}

std::optional<LegacyImportError> LegacyCopyQImporter::readItems(
    const QByteArray &data, const std::function<void(const Values &, const Files &)> &onItem,
    LegacyByteBudget *budget)
{
    const LegacyItemIndex index = LegacyItemIndex::scan(data);
    LegacyDataReader reader(data);
    for (qsizetype i = 0; i < index.count(); ++i) {
        reader.seek(index.start(i));
        if (const std::optional<std::pair<Values, Files>> item = readItem(reader, budget, false))
            onItem(item->first, item->second);
    }
    return index.error();
}

std::optional<std::pair<LegacyCopyQImporter::Values, LegacyCopyQImporter::Files>>
LegacyCopyQImporter::readItem(LegacyDataReader &reader, LegacyByteBudget *budget, bool shareBytes)
{
    struct Stored
    {
        QByteArrayView bytes;
        bool compressed = false;
    };

    const std::optional<qint32> marker = reader.readInt32();
    const std::optional<qint32> formatCount = reader.readInt32();
    if (marker != -2 || !formatCount || *formatCount < 0 || *formatCount > maxFormatCount)
        return std::nullopt;

    QMap<QString, Stored> stored;
    Files files;
    for (qint32 f = 0; f < *formatCount; ++f) {
        const std::optional<QString> name = reader.readQString();
        const std::optional<bool> compressed = name ? reader.readBool() : std::nullopt;
        const std::optional<QByteArrayView> bytes = compressed ? reader.readByteArrayView() : std::nullopt;
        if (!bytes)
            return std::nullopt;
        const QString expanded = expandMime(*name);
        if (expanded.startsWith(filePrefix))
            files.insert(expanded.mid(filePrefix.size()), utf8(QByteArray::fromRawData(bytes->data(), bytes->size())));
        else
            stored.insert(expanded, {*bytes, *compressed});
    }

    // Decompress only what an entry can be made from, so a file full of
    // large compressed formats that nobody reads costs no memory. When a
    // reference of the same name cannot be read, makeItem falls back to
    // the first inline format of its kind, which is the one chosen here.
    const ChosenFormats chosen(stored.keys());
    Values values;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QByteArray bytes = shareBytes ? QByteArray::fromRawData(it->bytes.data(), it->bytes.size())
                                            : it->bytes.toByteArray();
        const bool decode = it->compressed && chosen.uses(it.key());
        values.insert(it.key(), decode ? decompress(bytes, budget) : bytes);
    }
    return std::pair(std::move(values), std::move(files));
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

int LegacyCopyQImporter::prefixIndex(char16_t first)
{
    if (first >= '0' && first <= '9')
        return first - '0';
    if (first >= 'a' && first <= 'f')
        return first - 'a' + 10;
    if (first >= 'A' && first <= 'F')
        return first - 'A' + 10;
    return -1;
}

QString LegacyCopyQImporter::expandMime(const QString &name)
{
    if (name.isEmpty())
        return name;
    const int index = prefixIndex(name.at(0).unicode());
    if (index < 0)
        return name;
    return mimePrefixes().at(index) + name.mid(1);
}

QByteArray LegacyCopyQImporter::decompress(const QByteArray &data, LegacyByteBudget *budget)
{
    if (data.size() < 5)
        return data;
    const qint32 size = qFromBigEndian<qint32>(data.constData());
    if (size <= 0 || size > maxDecompressedSize)
        return data;
    // The announced size is what the value will cost; taken before inflating.
    if (budget && !budget->take(size))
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
    if (budget)
        budget->giveBack(size);
    return data;
}

QString LegacyCopyQImporter::imageExtension(const QString &formatName)
{
    // 1 to 16 of [A-Za-z0-9+.-], not starting with a dot. Checked by hand:
    // entries are made on several threads at once.
    const QStringList parts = formatName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.last();
    const bool plain = !last.isEmpty() && last.size() <= 16 && !last.startsWith(QLatin1Char('.'))
        && std::all_of(last.cbegin(), last.cend(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                   || u == '.' || u == '-';
           });
    return plain ? last : QStringLiteral("img");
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

    // The history file's rule: any finite number is a time, held within the dates it can store.
    const std::optional<QDateTime> time = PlainJson::dateFromMillisecondsSince1970(milliseconds);
    if (!time || !time->isValid())
        return std::nullopt;
    return time;
}

std::optional<ClipboardItem> LegacyCopyQImporter::makeItem(const Values &values, const Files &files,
                                                           const QString &imageDestination,
                                                           const QStringList &referenceFolders,
                                                           LegacyByteBudget *budget, ImageFileWriter *writer)
{
    const auto everything = [](ClipKind, const QString &, const QString &) { return true; };
    std::optional<Made> made = makeEntry(values, files, imageDestination, referenceFolders, budget, everything);
    if (!made)
        return std::nullopt;
    if (made->image) {
        // A failed write still gives the entry.
        if (writer) {
            writer->write(imageDestination, *made->item.imagePath(), *made->image);
        } else {
            QDir().mkpath(imageDestination);
            ImageFileWriter::writeNow(*made->item.imagePath(), *made->image);
        }
    }
    return std::move(made->item);
}

std::optional<LegacyCopyQImporter::Made> LegacyCopyQImporter::makeEntry(const Values &values, const Files &files,
                                                                        const QString &imageDestination,
                                                                        const QStringList &referenceFolders,
                                                                        LegacyByteBudget *budget, const Keep &keep)
{
    // Formats are looked up only when the entry needs them, so the files of
    // references it never uses are not opened. A referenced file that can be
    // read wins over the inline value of the same name.
    std::optional<QStringList> folders;
    const auto format = [&](const QString &name) -> std::optional<QByteArray> {
        const auto file = files.constFind(name);
        if (file != files.cend()) {
            if (!folders)
                folders = canonicalFolders(referenceFolders);
            if (std::optional<QByteArray> bytes = readReference(*file, *folders, budget))
                return bytes;
        }
        const auto value = values.constFind(name);
        if (value != values.cend())
            return *value;
        return std::nullopt;
    };

    // All names in the maps' order, made only when a preferred name is missing.
    std::optional<QStringList> names;
    const auto allNames = [&]() -> const QStringList & {
        if (!names) {
            names = values.keys(); // sorted
            if (!files.isEmpty()) {
                *names += files.keys();
                names->sort();
                names->erase(std::unique(names->begin(), names->end()), names->end());
            }
        }
        return *names;
    };
    // The preferred name, else the first name (in the maps' order) that
    // matches and is there.
    const auto firstOf = [&](const QString &preferred, const std::function<bool(const QString &)> &matches,
                             QString *chosen) -> std::optional<QByteArray> {
        if (std::optional<QByteArray> bytes = format(preferred)) {
            *chosen = preferred;
            return bytes;
        }
        for (const QString &name : allNames()) {
            if (name == preferred || !matches(name))
                continue;
            if (std::optional<QByteArray> bytes = format(name)) {
                *chosen = name;
                return bytes;
            }
        }
        return std::nullopt;
    };

    // First what tells whether the entry is wanted: its kind, text and image.
    ClipKind kind = ClipKind::image;
    QString text;
    std::optional<QString> path;
    QString imageName;
    std::optional<QByteArray> image = firstOf(
        preferredImage, [](const QString &name) { return name.startsWith(imagePrefix); }, &imageName);
    if (image) {
        text = QStringLiteral("图片");
        const QString fileName = QStringLiteral("legacy-")
            + RandomUuid::create().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.')
            + imageExtension(imageName);
        path = QDir(imageDestination).absoluteFilePath(fileName);
    } else {
        QString textName;
        if (const std::optional<QByteArray> bytes = firstOf(textPlain, isTextFormat, &textName))
            text = utf8(*bytes);
        else if (const std::optional<QByteArray> uris = format(uriList))
            text = firstNonEmptyLine(utf8(*uris));
        if (text.trimmed().isEmpty())
            return std::nullopt;
        kind = isWebUrl(text) ? ClipKind::url : ClipKind::text;
    }
    if (!keep(kind, text, path.value_or(QString())))
        return std::nullopt;

    const std::optional<QByteArray> owner = format(ownerWindowTitle);
    const QString source = owner ? utf8(*owner) : ClipboardItem::unknownSource();

    std::optional<QDateTime> createdAt;
    if (const std::optional<QByteArray> created = format(createdAtFormat))
        createdAt = creationTime(*created);
    if (!createdAt)
        createdAt = QDateTime::currentDateTimeUtc();

    if (image) {
        return Made{ClipboardItem(ClipKind::image, text, QString(), path, std::nullopt, std::nullopt, {}, source,
                                  *createdAt),
                    std::move(image)};
    }
    std::optional<QString> html;
    if (const std::optional<QByteArray> bytes = format(textHtml))
        html = utf8(*bytes);
    return Made{ClipboardItem(kind, text, text, std::nullopt, html, std::nullopt, {}, source, *createdAt),
                std::nullopt};
}
