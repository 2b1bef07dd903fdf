// Legacy history import of a generated 100,000-item tab file (text, HTML,
// links, small PNG images; values over 256 bytes qCompress-ed as CopyQ did
// from 2013 to 2018): wall time, peak memory, throughput. The import runs in
// a fresh process of this program so its peak memory is its own. When
// Debian's copyq is installed, the time copyq takes to load the same tab is
// measured too (copyq-load-time.sh). Then 100,000 short texts in the layout
// copyq writes today, and items with very many compressed
// formats, where choosing the formats to inflate must stay linear.
//
//   bench_legacyimport [copyq-load-time.sh]
//   bench_legacyimport --import <tab file> <image folder>   (the measured child)
//   bench_legacyimport --generate <tab file> <items>         (only write a file)
//   bench_legacyimport --generate-short <tab file>           (100,000 short texts, copyq's current layout)
#include "LegacyCopyQImporter.h"
#include "LegacyHistoryImport.h"
#include "LegacyTabWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int itemCount = 100000;

QByteArray png(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    for (int i = 0; i < size; ++i)
        image.setPixel(i, (i * 7) % size, qRgb(i * 9 % 256, 255 - i * 5 % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray words(QRandomGenerator &random, int index, int minLength, int maxLength)
{
    static const char *const vocabulary[] = {"clipboard", "history", "entry", "会议", "纪要", "lorem", "ipsum",
                                             "dolor", "sit", "amet", "report", "draft", "数据", "导入", "copy"};
    QByteArray text = "#" + QByteArray::number(index);
    const int length = int(random.bounded(minLength, maxLength));
    while (text.size() < length) {
        text += ' ';
        text += vocabulary[random.bounded(int(std::size(vocabulary)))];
    }
    return text;
}

QList<LegacyTabWriter::Item> generate()
{
    QRandomGenerator random(20240601);
    const QList<QByteArray> pngs{png(8, qRgb(200, 30, 30)), png(16, qRgb(30, 200, 30)), png(24, qRgb(30, 30, 200))};
    QList<LegacyTabWriter::Item> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        LegacyTabWriter::Item item;
        const QByteArray created = QByteArray::number(1600000000000LL + qint64(i) * 60000);
        const int kind = i % 20;
        if (kind < 12) {
            item.append({"text/plain", words(random, i, 16, 600)});
        } else if (kind < 16) {
            const QByteArray text = words(random, i, 40, 800);
            item.append({"text/html", "<p><b>" + text + "</b></p>"});
            item.append({"text/plain", text});
        } else if (kind < 18) {
            item.append({"image/png", pngs.at(i % pngs.size())});
        } else {
            item.append({"text/plain", "https://example.com/page/" + QByteArray::number(i) + "?q=clip"});
        }
        item.append({"application/x-copyq-owner-window-title", "Editor - notes " + QByteArray::number(i % 50)});
        item.append({"application/x-copyq-private-created-at", created});
        items.append(item);
    }
    return items;
}

// What copyq itself writes for plain copied texts: the current layout, every
// value inline and uncompressed, short texts with their creation time.
QList<LegacyTabWriter::Item> generateShortTexts()
{
    QRandomGenerator random(20240602);
    QList<LegacyTabWriter::Item> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        items.append({{"text/plain", words(random, i, 12, 36)},
                      {"application/x-copyq-private-created-at", QByteArray::number(1600000000000LL + qint64(i) * 60000)}});
    }
    return items;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

int runImport(const QString &file, const QString &images)
{
    QElapsedTimer timer;
    timer.start();
    const LegacyHistoryImport::Outcome outcome = LegacyHistoryImport::importFile({}, images, file);
    const qint64 ns = timer.nsecsElapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const qint64 size = QFileInfo(file).size();
    const double seconds = double(ns) / 1e9;
    std::printf("  legacy import: %.3f s wall, peak RSS %.1f MiB, %.1f MB/s (file %.1f MiB), history kept %lld, %s\n",
                seconds, double(usage.ru_maxrss) / 1024.0, double(size) / 1e6 / seconds, megabytes(size),
                outcome.items ? static_cast<long long>(outcome.items->size()) : -1LL,
                qPrintable(outcome.message.value_or(QStringLiteral("(no message)"))));
    return outcome.items ? 0 : 1;
}

// Writes the file; prints what is in it.
bool writeTab(const QList<LegacyTabWriter::Item> &items, const QString &path,
              LegacyTabWriter::Layout layout = LegacyTabWriter::Layout::compressed)
{
    int images = 0, htmls = 0, compressed = 0;
    for (const LegacyTabWriter::Item &item : items) {
        for (const auto &[mime, bytes] : item) {
            images += mime == QLatin1String("image/png") ? 1 : 0;
            htmls += mime == QLatin1String("text/html") ? 1 : 0;
            // the layout's rule: over 256 bytes, not PNG
            compressed += bytes.size() > 256 && mime != QLatin1String("image/png") ? 1 : 0;
        }
    }
    const QByteArray data = LegacyTabWriter::write(items, layout);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return false;
    std::printf("tab file of %lld items (%d with HTML, %d PNG images, %d values qCompress-ed): %.1f MiB\n",
                static_cast<long long>(items.size()), htmls, images, compressed, megabytes(data.size()));
    std::fflush(stdout);
    return true;
}

bool runChild(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, arguments);
    return child.waitForFinished(600000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void measureCopyQ(const QString &script, const QString &file)
{
    QProcess copyq;
    copyq.setProcessChannelMode(QProcess::MergedChannels);
    copyq.start(QStringLiteral("bash"), {script, file});
    copyq.waitForFinished(600000);
    const QString output = QString::fromUtf8(copyq.readAll()).trimmed();
    std::printf("  copyq 6.4 loading the same tab: %s\n", qPrintable(output.section(QLatin1Char('\n'), -1)));
    std::fflush(stdout);
}

// 200 items of 1,000 compressed formats each, only one of them a text.
void measureManyFormats(const QString &images)
{
    QList<LegacyTabWriter::Item> items;
    for (int i = 0; i < 200; ++i) {
        LegacyTabWriter::Item item;
        for (int f = 0; f < 999; ++f)
            item.append({QStringLiteral("application/x-f%1").arg(f, 3, 10, QLatin1Char('0')), QByteArray(300, char('a' + f % 26))});
        item.append({QStringLiteral("text/plain"), "#" + QByteArray::number(i) + QByteArray(300, 't')});
        items.append(item);
    }
    const QByteArray data = LegacyTabWriter::write(items, LegacyTabWriter::Layout::compressed);
    QElapsedTimer timer;
    timer.start();
    const LegacyCopyQImporter::Result result = LegacyCopyQImporter::loadData(data, images, {});
    std::printf("  200 items x 1,000 compressed formats (%.1f MiB): %.3f s, %lld entries\n", megabytes(data.size()),
                double(timer.nsecsElapsed()) / 1e9, static_cast<long long>(result.items.size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--import"))
        return runImport(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("--generate-short"))
        return writeTab(generateShortTexts(), args.at(2), LegacyTabWriter::Layout::current) ? 0 : 1;
    if (args.size() == 4 && args.at(1) == QLatin1String("--generate")) {
        // qCompress sets up and frees zlib's state for every value; without
        // this glibc hands the memory back to the system each time and
        // generating the file takes a minute.
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        return writeTab(generate().mid(0, args.at(3).toInt()), args.at(2)) ? 0 : 1;
    }

    // Files are made and imported by child processes: a child's peak memory
    // (ru_maxrss) starts from this process's at the fork, which stays small.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString script = args.size() >= 2 ? args.at(1) : QString();
    // copyq keeps at most 10,000 items in a tab and stops reading there, so
    // it is also compared on the file's first 10,000 items.
    for (const int count : {itemCount, 10000}) {
        const QString file = dir.filePath(QStringLiteral("tab-%1.dat").arg(count));
        if (!runChild(app.applicationFilePath(), {QStringLiteral("--generate"), file, QString::number(count)})
            || !runChild(app.applicationFilePath(),
                         {QStringLiteral("--import"), file, dir.filePath(QStringLiteral("images-%1").arg(count))})) {
            std::printf("legacy import failed\n");
            return 1;
        }
        if (!script.isEmpty())
            measureCopyQ(script, file);
    }
    // Short texts as copyq writes them today.
    const QString shortFile = dir.filePath(QStringLiteral("tab-short.dat"));
    if (!runChild(app.applicationFilePath(), {QStringLiteral("--generate-short"), shortFile})
        || !runChild(app.applicationFilePath(),
                     {QStringLiteral("--import"), shortFile, dir.filePath(QStringLiteral("images-short"))})) {
        std::printf("legacy import failed\n");
        return 1;
    }
    measureManyFormats(dir.filePath(QStringLiteral("images-many-formats")));
    return 0;
}
