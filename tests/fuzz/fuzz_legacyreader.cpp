// Feeds arbitrary bytes to the legacy history reader: no crash, no hang, no
// allocation beyond the reader's limits. References to other files are
// never followed here (no folder is allowed); images go to a scratch folder.
#include "LegacyCopyQImporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString scratchFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/mirelo-fuzz-XXXXXX")
                                                                        : QDir::tempPath() + "/mirelo-fuzz-XXXXXX");
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString images = scratchFolder();

    LegacyCopyQImporter::readItems(bytes, [&](const LegacyCopyQImporter::Values &values,
                                              const LegacyCopyQImporter::Files &files) {
        const std::optional<ClipboardItem> item = LegacyCopyQImporter::makeItem(values, files, images, {});
        if (item && item->imagePath())
            QFile::remove(*item->imagePath());
    });

    // The pieces on their own, where the file format would hide them behind a valid prefix.
    LegacyCopyQImporter::decompress(bytes);
    LegacyCopyQImporter::expandMime(QString::fromUtf8(bytes.left(64)));
    LegacyCopyQImporter::creationTime(bytes.left(64));
    LegacyCopyQImporter::imageExtension(QString::fromUtf8(bytes.left(64)));
    return 0;
}
