#include "QAExport.h"

#include "AtomicFile.h"
#include "FileChooser.h"
#include "QACsvCodec.h"


QStringList QAExport::nameFilters()
{
    return {QStringLiteral("逗号分隔文本 (*.csv)")};
}

QString QAExport::defaultFileName(bool asTemplate)
{
    return asTemplate ? QStringLiteral("问答导入模板.csv") : QStringLiteral("Mirelo问答.csv");
}

bool QAExport::writeFile(const QString &path, const QByteArray &bytes)
{
    return AtomicFile::write(path, bytes);
}

bool QAExport::chooseAndWrite(FileChooser &chooser, const QList<QAEntry> &entries, bool asTemplate)
{
    const std::optional<QString> path = chooser.saveFile(defaultFileName(asTemplate), nameFilters());
    if (!path || path->isEmpty())
        return false;
    return writeFile(*path, QACsvCodec::encode(asTemplate ? QList<QAEntry>() : entries));
}
