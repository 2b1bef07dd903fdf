// The history page over a history of large copies: six texts of 6 MiB as
// UTF-8 (log lines, one line without breaks, Chinese lines) and 194 short
// entries, of which 30 are 1920x1080 images. Main-thread time of: the first
// show of the list, each keystroke of a search, a chip, a pin and a
// favourite from the menu, a hover with its tooltip; moving the grid's size
// slider; the note sheet with a 10 MB note; the image preview of a 3840x2160
// and a 5790x5790 picture swept from 50 % to 400 % (time per step, memory
// growth).
//
// Offscreen, with the real store signed in to the in-process cloud service
// and a temporary data folder. Each figure is the time from the action until
// the event loop is idle again, with what the action changed repainted: all
// of it on the main thread. A pin and a favourite also write the history
// file; the page's own part is shown beside.
#include "HistoryBench.h"
#include "HistoryPageFixture.h"
#include "ProcessStatus.h"

#include "CategoryChip.h"
#include "ClipboardItemView.h"
#include "ClipboardListModel.h"
#include "EntryImageLoader.h"
#include "ImagePreviewSheet.h"
#include "ImageSizeBar.h"
#include "NoteSheet.h"
#include "SearchField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Runs what the last action posted (layouts, repaints of what it changed)
// until the event loop has nothing left.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void idle(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int mib = 1024 * 1024;

// Letters without "z", so a search for "zebra" scans every text whole.
QString logLines(int chars)
{
    QString out;
    out.reserve(chars + 200);
    for (int i = 0; out.size() < chars; ++i)
        out += QStringLiteral("2024-05-%1 12:%2:07 INFO request id=%3 served in %4 ms path=/api/v1/items?page=%5\n")
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i)
                   .arg(i % 997)
                   .arg(i % 50);
    out.truncate(chars);
    return out;
}

QString oneLine(int chars)
{
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxy0123456789+/");
    QString out(chars, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (QChar &c : out)
        c = alphabet.at(int(random.bounded(alphabet.size())));
    return out;
}

QString chineseLines(int chars)
{
    QString out;
    out.reserve(chars + 100);
    while (out.size() < chars)
        out += QStringLiteral("这是一段很长的中文日志内容，用来看看历史页面在大段文字下是否还流畅。第二句话在这里。\n");
    out.truncate(chars);
    return out;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QAction *menuAction(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// One preview opened, then its slider moved from 50 % to 400 % one step at a time.
void previewSweep(HistoryPageFixture &f, const QString &path, const char *label)
{
    idle(300);
    const long rssBefore = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    auto sheet = std::make_unique<ImagePreviewSheet>(
        path, [&f](const QString &p) { return f.store->readEntryFile(p, ClipboardPage::maxImageFileBytes); });
    sheet->show();
    settle();
    sheet->repaint();
    const double open = ms(t);
    idle(1500); // a picture decoded in the background is in by now
    long rssMax = statusKb("VmRSS:");
    std::vector<double> steps;
    QSlider *slider = sheet->zoomSlider();
    for (int tenths = 5; tenths <= 40; ++tenths) {
        t.restart();
        slider->setValue(tenths);
        settle();
        steps.push_back(ms(t));
        rssMax = std::max(rssMax, statusKb("VmRSS:"));
    }
    const long rssAfter = statusKb("VmRSS:");
    sheet.reset();
    std::printf("  preview of %s: open + first paint %.1f ms; sweep 50%%..400%% (%zu steps): median %.1f ms,"
                " max %.1f ms a step; memory growth %.1f MiB at most, %.1f MiB after the sweep\n",
                label, open, steps.size(), median(steps), maxOf(steps), (rssMax - rssBefore) / 1024.0,
                (rssAfter - rssBefore) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(offscreen(argc), argv);
    HistoryPageFixture f;
    if (!signIn(f))
        return 1;

    // --- the history: six large texts newest, then 194 short entries, 30 of them images
    const QByteArray png = photoPng({1920, 1080});
    // 6 MiB each as UTF-8, as the capture bound counts them.
    const QList<QString> large = {logLines(6 * mib),     oneLine(6 * mib), chineseLines(2 * mib),
                                  logLines(6 * mib),     oneLine(3 * mib) + logLines(3 * mib), chineseLines(2 * mib)};
    QList<ClipboardItem> items;
    for (int i = 0; i < large.size(); ++i)
        items << entry(ClipKind::text, large.at(i), large.at(i), QStringLiteral("Terminal"), i);
    for (int i = 0; i < 194; ++i) {
        const int age = 10 + i;
        if (i % 6 == 3) {
            const QString path = writeFile(f.imagesDir() + QStringLiteral("/shot-%1.png").arg(i), png);
            items << entry(ClipKind::image, QString(), QString(), QStringLiteral("Viewer"), age, false, {}, false, path);
        } else {
            const QString text = QStringLiteral("第 %1 条 short entry %2").arg(i).arg(i * 7919 % 1000);
            items << entry(ClipKind::text, text, text, QStringLiteral("Editor"), age, i % 7 == 0);
        }
    }
    // Written as the history file and read by a fresh sign-in (the cloud
    // would not carry a history this large), once the first sign-in's pull
    // is answered and cannot write over it.
    idle(2000);
    writeFile(f.accountDir() + QStringLiteral("/clipboard-items.json"), ClipboardItem::listToJsonBytes(items));
    f.auth->login(HistoryPageFixture::phone, HistoryPageFixture::password);
    if (!QTest::qWaitFor([&] { return f.store->items().size() == items.size(); }, 120000)) {
        std::fprintf(stderr, "history not loaded (%lld entries)\n", (long long)f.store->items().size());
        return 1;
    }
    f.cloud.reset(); // uploads now fail at once, and do not land inside a measurement
    idle(3000);

    warmUpPage(f, ClipCategory::url);

    // Probes around the page's own reaction to a change of the history.
    QElapsedTimer clock;
    clock.start();
    qint64 changeStart = 0, changeEnd = 0;
    QObject::connect(f.store.get(), &ClipboardStore::itemsChanged, [&] { changeStart = clock.nsecsElapsed(); });

    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<ClipboardPage>(f.env(), &f.filter);
    page->resize(360, 640);
    page->show();
    settle(); // the list lays out its rows
    page->repaint();
    const double firstShow = ms(t);
    QObject::connect(f.store.get(), &ClipboardStore::itemsChanged, [&] { changeEnd = clock.nsecsElapsed(); });
    if (!QTest::qWaitForWindowExposed(page.get()))
        return 1;
    idle(500);

    auto measure = [&](const std::function<void()> &action) {
        QElapsedTimer m;
        m.start();
        action();
        settle();
        return ms(m);
    };

    // --- search keystrokes, then clearing the field
    QLineEdit *edit = page->searchField()->lineEdit();
    edit->setFocus();
    std::vector<double> keys;
    for (const QChar c : QStringLiteral("zebra"))
        keys.push_back(measure([&] { QTest::keyClick(edit, c.toLatin1()); }));
    const double clearSearch = measure([&] { page->searchField()->clearButton()->click(); });

    // --- chips
    auto chip = [&](const QString &caption) {
        for (CategoryChip *c : page->chips()) {
            if (c->text() == caption)
                return c;
        }
        return page->chips().first();
    };
    const double chipText = measure([&] { QTest::mouseClick(chip(QStringLiteral("文本")), Qt::LeftButton); });
    const double chipAll = measure([&] { QTest::mouseClick(chip(QStringLiteral("全部")), Qt::LeftButton); });

    // --- hover over the large rows, with the tooltip's question
    QWidget *viewport = page->listView()->viewport();
    std::vector<double> hovers;
    for (int row = 0; row < 6; ++row) {
        const QPoint at = page->listView()->visualRect(page->model()->index(row)).center();
        hovers.push_back(measure([&] {
            QHoverEvent move(QEvent::HoverMove, at, viewport->mapToGlobal(at), at - QPoint(0, 30));
            QApplication::sendEvent(viewport, &move);
            QHelpEvent tip(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &tip);
        }));
    }

    // --- pin and favourite a large entry from its menu
    auto fromMenu = [&](int row, const QString &title, double &pagePart) {
        QMenu *menu = page->buildContextMenu(page->model()->item(row));
        QAction *action = menuAction(menu, title);
        QElapsedTimer m;
        m.start();
        action->trigger();
        const double triggered = ms(m);
        settle();
        const double total = ms(m);
        pagePart = (changeEnd - changeStart) / 1e6 + (total - triggered);
        delete menu;
        idle(2500); // the upload that follows, out of the way
        return total;
    };
    double pinPage = 0, favouritePage = 0, unpinPage = 0;
    const double pin = fromMenu(2, QStringLiteral("置顶"), pinPage);
    const double favourite = fromMenu(0, QStringLiteral("收藏"), favouritePage);
    const double unpin = fromMenu(0, QStringLiteral("取消置顶"), unpinPage);

    // --- the grid's size slider dragged from 100 % to 150 %
    QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
    page->repaint();
    if (!QTest::qWaitFor([&] { return page->thumbnailLoader()->pendingCount() == 0; }, 20000))
        std::fprintf(stderr, "thumbnails still decoding after 20 s\n");
    page->repaint();
    QSlider *sizeSlider = page->imageSizeBar()->slider();
    const int readsBefore = page->thumbnailLoader()->reads();
    std::vector<double> sizeSteps;
    for (int value = 1000; value <= 1500; value += 20) {
        sizeSteps.push_back(measure([&] { sizeSlider->setValue(value); }));
    }
    const int readsDuring = page->thumbnailLoader()->reads() - readsBefore;
    t.restart();
    // Done once the tiles have read their files at the new size and decoded them:
    // the time of the last change of either.
    double settled = 0;
    QPair<int, int> last(page->thumbnailLoader()->reads(), page->thumbnailLoader()->pendingCount());
    while (ms(t) < settled + 1000) {
        QTest::qWait(10);
        const QPair<int, int> now(page->thumbnailLoader()->reads(), page->thumbnailLoader()->pendingCount());
        if (now != last) {
            last = now;
            settled = ms(t);
        }
    }
    QTest::mouseClick(chip(QStringLiteral("全部")), Qt::LeftButton);

    std::printf("History page with six 6 MiB texts and 194 short entries (offscreen, 360 x 640, this machine)\n");
    std::printf("  first show of the list: %.1f ms\n", firstShow);
    std::printf("  search keystrokes \"zebra\":");
    for (double k : keys)
        std::printf(" %.1f", k);
    std::printf(" ms (max %.1f); clearing the field %.1f ms\n", maxOf(keys), clearSearch);
    std::printf("  chip \"文本\" %.1f ms, chip \"全部\" %.1f ms\n", chipText, chipAll);
    std::printf("  hover with tooltip over each large row: median %.1f ms, max %.1f ms\n", median(hovers), maxOf(hovers));
    std::printf("  pin %.1f ms (page %.1f ms), favourite %.1f ms (page %.1f ms), unpin %.1f ms (page %.1f ms);"
                " the rest is the store writing the history file\n",
                pin, pinPage, favourite, favouritePage, unpin, unpinPage);
    std::printf("  grid size slider 100%%..150%% (%zu steps): median %.1f ms, max %.1f ms a step;"
                " %d image files read during the drag; all tiles at the new size %.1f ms later\n",
                sizeSteps.size(), median(sizeSteps), maxOf(sizeSteps), readsDuring, settled);
    page.reset();

    // --- the note sheet with a 10 MB note
    const QList<QPair<const char *, QString>> notes = {{"lines", logLines(10 * 1000 * 1000)},
                                                        {"one line", oneLine(10 * 1000 * 1000)}};
    for (const auto &note : notes) {
        t.restart();
        auto sheet = std::make_unique<NoteSheet>(note.second, [](const QString &) {});
        sheet->show();
        settle();
        sheet->repaint();
        const double open = ms(t);
        QWidget *field = sheet->field();
        field->setFocus();
        std::vector<double> typed;
        for (const char c : {'a', 'b', 'c', 'd', 'e'}) {
            t.restart();
            QTest::keyClick(field, c);
            settle();
            typed.push_back(ms(t));
        }
        t.restart();
        sheet->saveButton()->click();
        settle();
        const double save = ms(t);
        std::printf("  note sheet with a 10 MB note (%s): open + first paint %.1f ms, keystrokes median %.1f ms,"
                    " max %.1f ms; edited, saved whole %.1f ms\n",
                    note.first, open, median(typed), maxOf(typed), save);
    }

    // --- the image preview
    previewSweep(f, writeFile(f.imagesDir() + QStringLiteral("/uhd.png"), photoPng({3840, 2160})), "3840x2160");
    previewSweep(f, writeFile(f.imagesDir() + QStringLiteral("/square.png"), photoPng({5790, 5790})), "5790x5790");
    return 0;
}
