/*
 * Asks for a target path, encodes the entries as CSV and writes them in one step. The reason for a
 * failure is worked out only after the write has failed, by looking at the path again, so it
 * describes the disk at that moment.
 */
#include "QAExport.h"

#include "AtomicFile.h"
#include "FileChooser.h"
#include "QACsvCodec.h"

#include <QFileInfo>

namespace {

// Why a write to `path` failed, judged from what is there now.
QString failureReason(const QString &path)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    // Goes from the most specific cause to the general one; a missing folder must be caught before
    // the permission test, as it is not writable either.
    if (target.isDir())
        return QStringLiteral("所选位置是文件夹");
    if (!folder.isDir())
        return QStringLiteral("文件夹不存在");
    // A target that does not exist yet is judged by its folder alone.
    if (!folder.isWritable() || (target.exists() && !target.isWritable()))
        return QStringLiteral("没有写入该位置的权限");
    return QStringLiteral("无法写入该文件");
}

} // namespace

QStringList QAExport::nameFilters()
{
    return {QStringLiteral("逗号分隔文本 (*.csv)")};
}

QString QAExport::defaultFileName(bool asTemplate)
{
    return asTemplate ? QStringLiteral("问答导入模板.csv") : QStringLiteral("Mirelo问答.csv");
}

std::optional<QString> QAExport::chooseFile(FileChooser &chooser, bool asTemplate)
{
    std::optional<QString> path = chooser.saveFile(defaultFileName(asTemplate), nameFilters());
    if (!path || path->isEmpty())
        return std::nullopt;
    return path;
}

bool QAExport::writeFile(const QString &path, const QByteArray &bytes)
{
    return AtomicFile::write(path, bytes);
}

QString QAExport::write(const QString &path, const QList<QAEntry> &entries)
{
    if (writeFile(path, QACsvCodec::encode(entries)))
        return QString();
    return QStringLiteral("导出失败：") + failureReason(path);
}
