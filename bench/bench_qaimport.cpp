// Q&A import through the store, as the page's "导入" runs it: the largest
// files the import accepts (full entries; the most entries), a
// 1,000,000-row CSV and a 5 MB binary file. For each, the median and the
// largest of five runs of the wall time until the outcome is known and of
// the main thread's longest busy stretch, read as the largest gap of a
// 10 ms heartbeat timer (10 ms means never busy); the entries in the list
// afterwards, the message shown and the peak memory. Then a launch (the
// store's construction and its reloads) with the largest list the import
// accepts, beside one with a new account's list and one with a list file of
// 1,000,000 entries that an older version could make. Prints its figures.
//
// Offscreen, with the local cloud service in-process and temporary folders.
#include "CoreTestSupport.h"
#include "FakeFileChooser.h"
#include "Heartbeat.h"
#include "ProcessStatus.h"
#include "QACsvCodec.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace {

const QString phone = QStringLiteral("13800007777");

// The bounds of the import (QAImport's), written out so this also builds
// against code without them, for a figure from before they existed.
constexpr int maxEntries = 5000;
constexpr qsizetype maxListSize = qsizetype(1) << 20; // of the list's export

bool transferring(const ClipboardStore &store)
{
    // Absent while the import ran on the main thread and had ended when importQA() returned.
    return store.property("isTransferringQA").toBool();
}

bool waitForTransfer(const ClipboardStore &store)
{
    return QTest::qWaitFor([&] { return !transferring(store); }, 600000);
}

QString transferMessage(const ClipboardStore &store)
{
    return store.property("qaTransferMessage").toString();
}

// A file the import takes whole into a new account's list (which holds one
// entry): `count` entries whose answers are as long as the list's stored
// size allows. With `detailed`, each has a long question, aliases, keywords
// and a category, as a real list has; else only a short question.
QByteArray acceptedCsv(int count, bool detailed)
{
    const auto entry = [detailed](int i, const QString &answer) {
        if (!detailed)
            return QAEntry(QStringLiteral("问题%1").arg(i), answer);
        return QAEntry(QStringLiteral("第%1个问题：订单发货以后怎么修改收货地址？").arg(i), answer,
                       QStringLiteral("改地址%1|修改地址%1").arg(i), QStringLiteral("地址|发货"), QStringLiteral("订单"));
    };
    QList<QAEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append(entry(i, QString()));
    // What is left of the list's size, shared out as answers of Chinese
    // characters (three bytes each), less a margin for the account's own entry.
    const qsizetype perEntry = (maxListSize - 1024 - QACsvCodec::encode(entries).size()) / count / 3;
    const QString padding = QStringLiteral("请在订单详情页点击申请售后并上传照片，客服会在一天内处理。");
    QString answer;
    while (answer.size() < perEntry)
        answer += padding;
    answer.truncate(std::max<qsizetype>(perEntry, 0));
    for (int i = 0; i < count; ++i)
        entries[i] = entry(i, answer);
    return QACsvCodec::encode(entries);
}

// Writes a stored list of `count` short entries at `path`, as an older
// version without the import's bounds did; piece by piece, so making it
// does not count in the peak memory.
bool writeStoredList(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += ',';
        json += R"({"aliases":"","answer":"答案 )" + QByteArray::number(i)
            + R"(","category":"","enabled":true,"id":")"
            + QUuid(quint32(i), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0).toByteArray(QUuid::WithoutBraces)
            + R"(","keywords":"","note":"","question":"第)" + QByteArray::number(i) + R"(个问题"})";
        if (json.size() > (1 << 20) || i + 1 == count) {
            if (i + 1 == count)
                json += ']';
            if (file.write(json) != json.size())
                return false;
            json.clear();
        }
    }
    return file.flush();
}

QByteArray millionRowCsv()
{
    QByteArray csv = "问题,答案";
    csv.reserve(40 << 20);
    for (int i = 0; i < 1000000; ++i)
        csv += "\n第" + QByteArray::number(i) + "个问题,答案 " + QByteArray::number(i);
    return csv;
}

struct Figures
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    QByteArray text() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return QByteArray::number(v[v.size() / 2], 'f', 0) + " ms (max " + QByteArray::number(v.back(), 'f', 0) + ")";
    }
};

constexpr int runs = 5;

// Each run into a fresh account's list.
void importOne(const char *label, const QString &path)
{
    Figures wallMs, busyMs;
    qlonglong entries = 0;
    QString message;
    for (int run = 0; run < runs; ++run) {
        StoreHarness h;
        if (!h.startSignedIn(phone)) {
            std::printf("  %s: could not sign in\n", label);
            return;
        }
        FakeFileChooser chooser;
        chooser.openResult = path;
        h.store->setFileChooser(&chooser);

        Heartbeat heartbeat;
        QElapsedTimer wall;
        wall.start();
        h.store->importQA();
        if (!waitForTransfer(*h.store))
            return;
        wallMs.add(wall.elapsed());
        busyMs.add(heartbeat.longestGapMs());
        entries = h.store->qaEntries().size();
        message = transferMessage(*h.store);
    }
    std::printf("  %-36s %5.2f MB   wall %-18s longest heartbeat gap %-18s entries after %lld\n"
                "      message: \"%s\", peak memory so far %ld MB\n",
                label, QFileInfo(path).size() / 1e6, wallMs.text().constData(), busyMs.text().constData(), entries,
                qUtf8Printable(message), statusKb("VmHWM:") / 1024);
}

// A new store over a data folder holding the list: its construction and
// both of its reloads, as at a launch, until the list is shown. The list is
// made by importing `csv`, or is a stored list of `storedEntries` put in place.
void launch(const char *label, const std::optional<QString> &csv, int storedEntries = 0)
{
    StoreHarness h;
    if (!h.startSignedIn(phone))
        return;
    if (csv) {
        FakeFileChooser chooser;
        chooser.openResult = *csv;
        h.store->setFileChooser(&chooser);
        h.store->importQA();
        if (!waitForTransfer(*h.store))
            return;
    }
    h.store->flushFiles(); // a large list is written on the store's file thread
    if (storedEntries > 0 && !writeStoredList(h.qaFile(), storedEntries))
        return;
    const double fileMb = QFileInfo(h.qaFile()).size() / 1e6;
    Figures constructionMs, busyMs, shownMs;
    qlonglong count = 0;
    long heldMb = 0;
    for (int run = 0; run < runs; ++run) {
        h.store.reset();
        const long before = statusKb("VmRSS:");
        Heartbeat heartbeat;
        QElapsedTimer wall;
        wall.start();
        h.store = std::make_unique<ClipboardStore>(*h.auth, h.clipboard, h.workspace, h.settings, h.dataDir.path());
        constructionMs.add(wall.elapsed());
        // A large list is published once the file thread has read it.
        if (!QTest::qWaitFor([&] { return !h.store->qaEntries().isEmpty(); }, 600000) || !h.settle())
            return;
        shownMs.add(wall.elapsed());
        busyMs.add(heartbeat.longestGapMs());
        count = h.store->qaEntries().size();
        heldMb = (statusKb("VmRSS:") - before) / 1024;
    }
    std::printf("  %-36s %.2f MB file, %lld entries shown: construction %s, shown after %s,\n"
                "      longest heartbeat gap %s, memory held %ld MB, peak so far %ld MB\n",
                label, fileMb, count, constructionMs.text().constData(), shownMs.text().constData(),
                busyMs.text().constData(), heldMb, statusKb("VmHWM:") / 1024);
}

// A stored list of `storedEntries`, loaded in part, then an edit saved:
// with the file as it was read (its rest copied), and after another
// program rewrote it with one more entry (every entry not loaded found by
// its id and carried over).
void saveOverTheRest(const char *label, int storedEntries, bool changedElsewhere)
{
    StoreHarness h;
    if (!h.startSignedIn(phone))
        return;
    h.store->flushFiles();
    Figures savedMs, busyMs;
    qlonglong left = 0;
    for (int run = 0; run < runs; ++run) {
        if (!writeStoredList(h.qaFile(), storedEntries) || !h.login(phone))
            return;
        h.store->flushFiles();
        if (changedElsewhere && !writeStoredList(h.qaFile(), storedEntries + 1))
            return;
        // The atomic write puts a new file in place: its inode tells it is done.
        const auto inode = [&] {
            struct stat info {};
            return ::stat(QFile::encodeName(h.qaFile()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        const ino_t before = inode();
        Heartbeat heartbeat;
        QElapsedTimer wall;
        wall.start();
        QAEntry edited = h.store->qaEntries().first();
        edited.answer = QStringLiteral("改过的答案");
        h.store->saveQA(edited);
        if (!QTest::qWaitFor([&] { return inode() != before; }, 600000))
            return;
        savedMs.add(wall.elapsed());
        busyMs.add(heartbeat.longestGapMs());
        h.store->flushFiles();
        left = h.store->qaEntriesLeftInFile();
    }
    std::printf("  %-36s saved after %-18s longest heartbeat gap %-18s entries left in the file %lld,\n"
                "      peak memory so far %ld MB\n",
                label, savedMs.text().constData(), busyMs.text().constData(), left, statusKb("VmHWM:") / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir files;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        writeFile(path, bytes);
        return path;
    };

    std::printf("Q&A import through the store\n");
    importOne("accepted CSV, 2,000 full entries", write(QStringLiteral("full.csv"), acceptedCsv(2000, true)));
    // The most entries at the largest size: also the largest stored list.
    const QString largest = write(QStringLiteral("largest.csv"), acceptedCsv(maxEntries - 1, false));
    importOne("largest accepted CSV", largest);
    importOne("5 MB binary file", write(QStringLiteral("binary.csv"), randomBytes(5 << 20)));
    importOne("1,000,000-row CSV", write(QStringLiteral("million.csv"), millionRowCsv()));
    std::printf("Launch (store construction and reloads) with the Q&A list\n");
    launch("a new account's list", std::nullopt);
    launch("the largest accepted list", largest);
    launch("a stored list of 1,000,000 entries", std::nullopt, 1000000);
    std::printf("An edit saved over a stored list of 1,000,000 entries\n");
    saveOverTheRest("the file as it was read", 1000000, false);
    saveOverTheRest("the file rewritten by another program", 1000000, true);
    return 0;
}
