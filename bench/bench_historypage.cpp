// Costs of the history page: building and first painting the image grid of
// 200 entries whose images are 1920x1080, scrolling it from top to bottom,
// typing a 5-character search into a 500-entry history (each keystroke until
// the list is repainted), and peak memory while scrolling. Prints its figures.
//
// Offscreen, with the real store signed in to the in-process cloud service
// and a temporary data folder.
#include "HistoryBench.h"
#include "HistoryPageFixture.h"
#include "ProcessStatus.h"

#include "ClipboardItemView.h"
#include "EntryImageLoader.h"
#include "SearchField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

// Returns 1 when sign-in, loading either history or showing a window fails, so figures are printed
// only after both halves have run. The page is declared after the fixture whose store and filter
// it uses, so it is destroyed first on every return.
int main(int argc, char **argv)
{
    QApplication app(offscreen(argc), argv);
    HistoryPageFixture f;
    if (!signIn(f))
        return 1;
    // Read once the application and sign-in exist but before the picture and entries do, so the
    // later growth counts those as well as the page.
    const long rssBefore = statusKb("VmRSS:");

    // --- 200 image entries
    const QByteArray png = photoPng({1920, 1080});
    QList<ClipboardItem> images;
    // Every file holds the same bytes under its own path, so decoding costs the same for each
    // tile.
    for (int i = 0; i < 200; ++i) {
        const QString path = f.imagesDir() + QStringLiteral("/shot-%1.png").arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(png);
        images << entry(ClipKind::image, QString(), QString(), QStringLiteral("Viewer"), i, false, {}, false, path);
    }
    if (!f.load(images)) {
        std::fprintf(stderr, "history not loaded\n");
        return 1;
    }
    warmUpPage(f, ClipCategory::all);
    // Set before the clock starts, so the page is built straight into the image category and no
    // switch is timed.
    f.filter.setCategory(ClipCategory::image);

    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<ClipboardPage>(f.env(), &f.filter);
    page->resize(360, 640);
    page->show();
    // Grabbing renders the page at once, without waiting for the event loop to deliver a paint
    // event.
    const QPixmap first = page->grab();
    const double firstPaint = ms(t);
    // The clock keeps running, so this figure includes the first paint. A timeout only prints a
    // warning, and the figure is then roughly the 10 s limit.
    if (!QTest::qWaitFor([&] { return page->thumbnailLoader()->pendingCount() == 0; }, 10000))
        std::fprintf(stderr, "thumbnails still decoding after 10 s\n");
    const double thumbnailsShown = ms(t);
    if (!QTest::qWaitForWindowExposed(page.get()))
        return 1;

    // --- scroll the grid from top to bottom, repainting every step
    ClipboardItemView *grid = page->gridView();
    QScrollBar *bar = grid->verticalScrollBar();
    std::vector<double> frames;
    QElapsedTimer whole;
    whole.start();
    // A maximum of 100 would give steps at 0, 40 and 80.
    for (int value = 0; value <= bar->maximum(); value += 40) {
        t.restart();
        bar->setValue(value);
        // Unlike update(), repaint() paints before it returns, so the cost falls inside this
        // step's time.
        grid->viewport()->repaint();
        frames.push_back(ms(t));
    }
    const double scrollTotal = ms(whole);
    // This is the high-water mark since the process started, so it must be read before the text
    // history adds to it.
    const long peakAfterScroll = statusKb("VmHWM:");
    const long rssAfterScroll = statusKb("VmRSS:");
    // The old page goes before the store's list is replaced, so it cannot react to the load or add
    // work to the keystrokes.
    page.reset();

    // --- typing into a 500-entry history
    QList<ClipboardItem> texts;
    for (int i = 0; i < 500; ++i) {
        // Every text contains "ipsum", so no typed prefix rules an entry out. The trailing number
        // varies without repeating: 1 gives 919, 2 gives 838.
        const QString text = QStringLiteral("第 %1 条记录 lorem ipsum dolor sit amet %2").arg(i).arg(i * 7919 % 1000);
        texts << entry(ClipKind::text, text, text + QStringLiteral(" 更多的正文内容"), QStringLiteral("Editor"), i,
                       i % 5 == 0, i % 3 == 0 ? QStringLiteral("备注 %1").arg(i) : QString());
    }
    f.filter.setCategory(ClipCategory::all);
    if (!f.load(texts)) {
        std::fprintf(stderr, "history not loaded\n");
        return 1;
    }
    page = std::make_unique<ClipboardPage>(f.env(), &f.filter);
    page->resize(360, 640);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return 1;
    QLineEdit *edit = page->searchField()->lineEdit();
    edit->setFocus();
    std::vector<double> keys;
    // The query grows with each timing: "i", "ip", up to "ipsum", giving five figures.
    for (const QChar c : QStringLiteral("ipsum")) {
        t.restart();
        QTest::keyClick(edit, c.toLatin1());
        page->repaint();
        keys.push_back(ms(t));
    }

    std::printf("History page (offscreen, 360 x 640, this machine)\n");
    std::printf("  grid of 200 images 1920x1080 (PNG %lld KB each): build + first paint %.1f ms,"
                " visible thumbnails decoded and shown after %.1f ms\n",
                (long long)png.size() / 1024, firstPaint, thumbnailsShown);
    std::printf("  scrolling the grid top to bottom: %zu steps of 40 px, %.1f ms in all, median %.2f ms, max %.1f ms per step\n",
                frames.size(), scrollTotal, median(frames), frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    std::printf("  memory: RSS %.1f MB before the page, %.1f MB after scrolling, peak %.1f MB\n", rssBefore / 1024.0,
                rssAfterScroll / 1024.0, peakAfterScroll / 1024.0);
    std::printf("  typing \"ipsum\" into 500 entries, per keystroke until repainted:");
    for (double k : keys)
        std::printf(" %.2f", k);
    // Needs no check for empty, as the loop above always adds five values.
    std::printf(" ms (median %.2f, max %.2f)\n", median(keys), *std::max_element(keys.begin(), keys.end()));
    Q_UNUSED(first);
    return 0;
}
