// Feeds arbitrary bytes to the legacy history reader: no crash, no hang, no
// allocation beyond the reader's limits and one load's byte budget (smaller
// here than in the application, so inputs also run it out). References are
// allowed into one scratch folder, and relative "FILE:" references are taken
// as relative to it, so "value.dat", "items/big.dat", ".hidden/secret.dat",
// "link.dat" and "pipe" reach real files, a hidden one, a link leading out of
// the folder and a FIFO. The hidden file and the one outside hold a random
// token that must never show up in an entry.
#include "LegacyCopyQImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct Scratch
{
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/mirelo-fuzz-XXXXXX")
                                                                 : QDir::tempPath() + "/mirelo-fuzz-XXXXXX"};
    QString allowed = dir.path() + QStringLiteral("/allowed");
    QString images = dir.path() + QStringLiteral("/images");
    QString secret = QUuid::createUuid().toString();

    Scratch()
    {
        writeFile(allowed + QStringLiteral("/value.dat"), "referenced value");
        writeFile(allowed + QStringLiteral("/items/big.dat"), QByteArray(300 * 1000, 'b'));
        writeFile(allowed + QStringLiteral("/.hidden/secret.dat"), secret.toUtf8());
        writeFile(dir.path() + QStringLiteral("/outside.dat"), secret.toUtf8());
        QFile::link(dir.path() + QStringLiteral("/outside.dat"), allowed + QStringLiteral("/link.dat"));
        ::mkfifo(QFile::encodeName(allowed + QStringLiteral("/pipe")).constData(), 0600);
    }
};

Scratch &scratch()
{
    static Scratch s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Scratch &s = scratch();
    const QStringList folders{s.allowed};

    LegacyByteBudget budget(1000 * 1000);
    LegacyCopyQImporter::readItems(
        bytes,
        [&](const LegacyCopyQImporter::Values &values, const LegacyCopyQImporter::Files &references) {
            LegacyCopyQImporter::Files files = references;
            for (QString &path : files) {
                if (QDir::isRelativePath(path))
                    path = s.allowed + QLatin1Char('/') + path;
            }
            const std::optional<ClipboardItem> item =
                LegacyCopyQImporter::makeItem(values, files, s.images, folders, &budget);
            if (!item)
                return;
            QByteArray image;
            if (item->imagePath()) {
                QFile file(*item->imagePath());
                if (file.open(QIODevice::ReadOnly))
                    image = file.readAll();
                QFile::remove(*item->imagePath());
            }
            const QByteArray secret = s.secret.toUtf8();
            if (image.contains(secret) || item->text().contains(s.secret)
                || item->html().value_or(QString()).contains(s.secret))
                __builtin_trap(); // a hidden file or one outside the folder was read
        },
        &budget);

    // The pieces on their own, where the file format would hide them behind a valid prefix.
    LegacyCopyQImporter::decompress(bytes);
    LegacyCopyQImporter::expandMime(QString::fromUtf8(bytes.left(64)));
    LegacyCopyQImporter::creationTime(bytes.left(64));
    LegacyCopyQImporter::imageExtension(QString::fromUtf8(bytes.left(64)));
    return 0;
}
