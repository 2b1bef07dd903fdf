#include "QAImport.h"

#include "FileChooser.h"
#include "QACsvCodec.h"
#include "QARecognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

QStringList QAImport::nameFilters()
{
    return {QStringLiteral("问答文件 (*.csv *.json)"), QStringLiteral("逗号分隔文本 (*.csv)"),
            QStringLiteral("JSON (*.json)")};
}

QList<QAEntry> QAImport::decode(const QString &fileName, const QByteArray &data)
{
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("json")) {
        if (std::optional<QList<QAEntry>> entries = QAEntry::listFromJsonBytes(data))
            return *entries;
    }
    return QACsvCodec::decode(QString::fromUtf8(data));
}

std::optional<QByteArray> QAImport::readFile(const QString &path)
{
    // A FIFO or device would block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

std::optional<QList<QAEntry>> QAImport::chooseAndRead(FileChooser &chooser)
{
    const std::optional<QString> path = chooser.openFile(nameFilters());
    if (!path || path->isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> data = readFile(*path);
    if (!data)
        return std::nullopt;
    return decode(*path, *data);
}

void QAImport::merge(QList<QAEntry> &entries, const QList<QAEntry> &imported)
{
    // Normalised question -> first index with it, and how often each id occurs.
    QHash<QString, qsizetype> indexOfQuestion;
    QHash<QUuid, int> idUses;
    // Backwards, so that for a repeated question the first index wins.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        indexOfQuestion.insert(QARecognizer::normalize(entries.at(i).question), i);
        ++idUses[entries.at(i).id];
    }

    const auto claimId = [&idUses](QAEntry &entry) {
        while (idUses.value(entry.id) > 0)
            entry.id = QUuid::createUuid();
        ++idUses[entry.id];
    };

    for (QAEntry entry : imported) {
        if (entry.question.trimmed().isEmpty())
            continue;
        const QString key = QARecognizer::normalize(entry.question);
        const auto found = indexOfQuestion.constFind(key);
        if (found != indexOfQuestion.constEnd()) {
            QAEntry &slot = entries[*found];
            --idUses[slot.id];
            claimId(entry);
            slot = entry;
        } else {
            claimId(entry);
            indexOfQuestion.insert(key, entries.size());
            entries.append(entry);
        }
    }
}
