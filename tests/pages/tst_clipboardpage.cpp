// The history page driven through its widgets, over the real store, the
// local cloud service and the real X clipboard of a display of our own.
#include "HistoryPageFixture.h"
#include "PrivateXServer.h"

#include "CategoryChip.h"
#include "ClipboardItemView.h"
#include "ClipboardListModel.h"
#include "ClipboardRowDelegate.h"
#include "EntryLinks.h"
#include "ImagePreviewSheet.h"
#include "ImageSizeBar.h"
#include "NoteSheet.h"
#include "SearchField.h"
#include "SymbolIcon.h"
#include "TextLines.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include "Screenshot.h"

#include <QtTest>
#include <sys/stat.h>

// Lets the page's content state be a column of test data, which Qt keeps in a QVariant;
// filtering_data() declares one. It stands at global scope, as the macro requires.
Q_DECLARE_METATYPE(ClipboardPage::Content)

namespace {

// Serves both as a count of UTF-16 units, for the sizes of test texts, and as a count of bytes,
// for the memory of the preview.
constexpr int mib = 1024 * 1024;

// Gives exactly the asked number of UTF-16 units: one repeat more than the division says, then a
// cut. "ab" to size 3 is 3 / 2 + 1 = 2 repeats, "abab", cut to "aba". The piece must not be empty,
// since its size is the divisor.
QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text = piece.repeated(size / piece.size() + 1);
    text.truncate(size);
    return text;
}

// Scales the alpha the colour already has rather than replacing it: 0.5 at opacity 0.7 becomes
// 0.35. The colour is passed by value, so the caller's stays as it was.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// Pixels drawn in the destructive red (text glyphs, smoothed at their edges).
int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Cut to the image, so an area reaching past the edge reads no pixel outside it. An empty area
    // leaves the loops nothing to do and counts 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 0 or 1. (200, 60, 50) counts; white does not, because its green
            // and blue are too high, and dark ink does not, because its red is too low.
            count += c.red() > 180 && c.green() < 130 && c.blue() < 130;
        }
    }
    return count;
}

} // namespace

// A test loads entries into the store through the fixture, shows a page over it and acts on the
// page's widgets. It then checks the page's model, the store, the fixture's record of opened
// addresses or the X clipboard as another program reads it. Checks in the private helpers return
// from the helper alone, so a failure there is recorded while the test runs on.
class TestClipboardPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<HistoryPageFixture> f;
    // Declared after the fixture and so destroyed before it: the page is built from the fixture's
    // environment and holds on to its filter by pointer.
    std::unique_ptr<ClipboardPage> page;
    // The xclip process that owns the clipboard in the capture test. An X selection is served by
    // its owner, so the process has to stay alive until the store has read it.
    std::unique_ptr<QProcess> owner;
    QString imagePath; // a readable 1920 x 1080 entry image

    // The standard history: pinned first, then newest first.
    QList<ClipboardItem> history()
    {
        // Also sets imagePath, so a test that reads or removes that file has to call history()
        // first.
        imagePath = f->writeImage(QStringLiteral("wide.png"), {1920, 1080}, QColor(30, 120, 200));
        // The store keeps this order, and tests rely on it: alpha is items().at(0) and beta is
        // items().at(3). The pinned entry stands last here, so it is the page that brings it to
        // the top.
        return {
            entry(ClipKind::text, "alpha", "alpha text", "Editor", 1, false, "call BOB later"),
            entry(ClipKind::url, "https://example.com/a?b=1", "https://example.com/a?b=1", "Browser", 2, true),
            entry(ClipKind::image, "", "", "Viewer", 3, false, {}, false, imagePath),
            entry(ClipKind::text, "beta", "beta words", "BoBcat Tool", 4, true),
            entry(ClipKind::text, "pinned", "pinned text", "Editor", 60, false, {}, true),
        };
    }

    void showPage(bool favoritesOnly = false, const std::optional<QString> &title = std::nullopt)
    {
        // The new page is made before the old one is let go. A test that needs the old one gone
        // first, as when two pages follow each other on one filter, resets it before calling this.
        page = std::make_unique<ClipboardPage>(f->env(), &f->filter, favoritesOnly, title);
        // The grid tests count on this width: they expect 316 points for the tiles, starting 22 in
        // from the left, and 22 + 316 + 22 = 360.
        page->resize(360, 640);
        // Alone in its window, it lies on the canvas the root view gives it.
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, Theme::canvas());
        page->setPalette(palette);
        page->setAutoFillBackground(true);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    ClipboardItemView *shownView() const
    {
        // The view the user sees now. An empty page has neither, and the list view is returned for
        // it.
        return page->content() == ClipboardPage::Content::grid ? page->gridView() : page->listView();
    }
    QStringList shownTitles() const
    {
        // Read from the model, so rows scrolled out of sight are included. An image without a
        // title appears here as "图片".
        QStringList out;
        const auto *model = page->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->data(model->index(row), Qt::DisplayRole).toString();
        return out;
    }
    // Gives the first match when titles repeat, and -1 for a title that is not shown.
    int rowOf(const QString &title) const { return int(shownTitles().indexOf(title)); }
    QPoint rowCentre(int row) const
    {
        ClipboardItemView *view = shownView();
        // Scrolled to first, because visualRect() is in viewport coordinates: a row out of view
        // would give a point that no click can reach.
        view->scrollTo(page->model()->index(row));
        return view->visualRect(page->model()->index(row)).center();
    }
    // The point is in viewport coordinates. A null point, which for QPoint means (0, 0), stands
    // for the middle of the row. The row is scrolled into view in both cases, since rowCentre() is
    // called before the choice is made.
    void clickRow(int row, QPoint at = {})
    {
        ClipboardItemView *view = shownView();
        const QPoint centre = rowCentre(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at.isNull() ? centre : at);
    }
    // Does not scroll, so the row has to be in view already. The delegate gives an empty rectangle
    // while there is no picture to open, hence settleThumbnails() before this is used.
    QPoint thumbnailCentre(int row) const
    {
        ClipboardItemView *view = shownView();
        const QModelIndex index = page->model()->index(row);
        return view->rowDelegate()->previewButtonRect(index, view->visualRect(index), view->devicePixelRatioF())
            .center()
            .toPoint();
    }
    // A right click on the row, as the window system delivers it.
    QMenu *openMenu(int row)
    {
        // sendEvent() returns after the event has been handled, so the page's menu can be read
        // right away. The menu is left open: the caller chooses from it or closes it.
        ClipboardItemView *view = shownView();
        const QPoint pos = rowCentre(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
        return page->contextMenu();
    }
    static QStringList actionTitles(QMenu *menu)
    {
        QStringList out;
        for (QAction *action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("--") : action->text());
        return out;
    }
    // Picks an entry as a user does, by a click at the place where it is drawn, so the action's
    // own signal path is tested and not a direct trigger().
    static void choose(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title) {
                // The geometry of an action is meaningful once the menu is laid out and on screen.
                QTRY_VERIFY(menu->isVisible());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        // Reached when no title matched, since a match returns above.
        QFAIL(qPrintable("no menu item " + title));
    }
    // Keys for ASCII, the input method's commit for the rest (as Chinese is typed).
    static void typeText(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                // The latin character is enough for QTest to find the key, and a space or a
                // capital goes in as typed.
                QTest::keyClick(widget, c.toLatin1());
            } else {
                // One QChar at a time, which suits characters of a single UTF-16 unit, such as the
                // Chinese typed in these tests.
                QInputMethodEvent event;
                event.setCommitString(QString(c));
                QApplication::sendEvent(widget, &event);
            }
        }
    }
    // Adds to what the field already holds. A " " followed by "beta" leaves " beta", which still
    // finds beta because the search is trimmed.
    void typeSearch(const QString &text)
    {
        QLineEdit *edit = page->searchField()->lineEdit();
        edit->setFocus();
        typeText(edit, text);
    }
    CategoryChip *chip(const QString &caption) const
    {
        for (CategoryChip *c : page->chips()) {
            if (c->text() == caption)
                return c;
        }
        // No such caption; the click that follows in the caller would then have no widget.
        return nullptr;
    }
    // Thumbnails decode on worker threads: paint once, then wait for them.
    void settleThumbnails()
    {
        page->grab();
        // The count falls to 0 once the workers have delivered, and the macro keeps the event loop
        // running for them meanwhile.
        QTRY_COMPARE(page->thumbnailLoader()->pendingCount(), 0);
        // Paints again, now with the decoded pictures at hand.
        page->grab();
    }
    // Presses the way assistive technology does, through the action interface, without a mouse
    // position or the focus.
    void pressAccessibly(QWidget *widget)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<HistoryPageFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // The page goes first, since it works on the fixture's store and filter; the fixture goes
        // last.
        page.reset();
        if (owner) {
            owner->kill();
            // Waits for the end of the killed process, so the QProcess is not destroyed while it
            // still runs.
            owner->waitForFinished();
            owner.reset();
        }
        f.reset();
    }

    void filtering_data()
    {
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<QString>("chipCaption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<ClipboardPage::Content>("content");

        const auto list = ClipboardPage::Content::list;
        // "pinned" leads although its age of 60 is the highest; the others follow by age, 1 to 4.
        QTest::newRow("all, pinned first then newest")
            << false << "全部" << "" << QStringList{"pinned", "alpha", "https://example.com/a?b=1", "图片", "beta"} << list;
        QTest::newRow("texts") << false << "文本" << "" << QStringList{"pinned", "alpha", "beta"} << list;
        QTest::newRow("links") << false << "网址" << "" << QStringList{"https://example.com/a?b=1"} << list;
        // Choosing the image category changes the view as well as the rows: the same entry is
        // shown as a tile and not as a line.
        QTest::newRow("images as a grid") << false << "图片" << "" << QStringList{"图片"} << ClipboardPage::Content::grid;
        // Trimmed to "bob", it matches alpha by its note, "call BOB later", and beta by its
        // source, "BoBcat Tool"; neither title nor text has it.
        QTest::newRow("search over note and source, trimmed, any case")
            << false << "全部" << "  bob " << QStringList{"alpha", "beta"} << list;
        QTest::newRow("search over the text") << false << "全部" << "WORDS" << QStringList{"beta"} << list;
        // Trimming leaves nothing to search for, so the space filters nothing out.
        QTest::newRow("a lone space keeps everything")
            << false << "全部" << " " << QStringList{"pinned", "alpha", "https://example.com/a?b=1", "图片", "beta"} << list;
        QTest::newRow("nothing matches") << false << "全部" << "zzz" << QStringList{} << ClipboardPage::Content::empty;
        QTest::newRow("favourites") << true << "全部" << "" << QStringList{"https://example.com/a?b=1", "beta"} << list;
        // The one image in the history is no favourite, so the page falls back to its empty state
        // and does not show a grid without tiles.
        QTest::newRow("favourite images") << true << "图片" << "" << QStringList{} << ClipboardPage::Content::empty;
    }
    void filtering()
    {
        QFETCH(bool, favoritesOnly);
        QFETCH(QString, chipCaption);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(ClipboardPage::Content, content);

        QVERIFY(f->load(history()));
        showPage(favoritesOnly);
        // The chip is chosen before the typing, so both conditions apply together when the rows
        // are compared.
        QTest::mouseClick(chip(chipCaption), Qt::LeftButton);
        typeSearch(typed);
        QCOMPARE(shownTitles(), expected);
        QCOMPARE(page->content(), content);
        // The bar follows the chosen category and not the rows: it is there for the favourite
        // images too, where nothing is shown.
        QCOMPARE(page->imageSizeBar()->isVisible(), chipCaption == QStringLiteral("图片"));
        QCOMPARE(page->width(), 360); // the bar fits the page, never widens it
        // Exactly the clicked chip is chosen; choosing one has to release the one before.
        for (CategoryChip *c : page->chips())
            QCOMPARE(c->isChosen(), c->text() == chipCaption);
    }

    void emptyStatesAndTitles_data()
    {
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<std::optional<QString>>("pageTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("clipboard") << false << std::optional<QString>() << "我的剪贴板" << "doc.on.clipboard"
                                   << "复制内容后会显示在这里";
        QTest::newRow("given title") << false << std::optional<QString>("历史") << "历史" << "doc.on.clipboard"
                                     << "复制内容后会显示在这里";
        // An optional holding an empty string is still a given title, so the default does not come
        // back; compare the first row, where no title is given.
        QTest::newRow("empty given title") << false << std::optional<QString>("") << "" << "doc.on.clipboard"
                                           << "复制内容后会显示在这里";
        // The favourites page has its own title, symbol and text, whatever title it is handed.
        QTest::newRow("favourites ignore a given title")
            << true << std::optional<QString>("历史") << "我的收藏" << "star" << "还没有收藏内容";
    }
    void emptyStatesAndTitles()
    {
        QFETCH(bool, favoritesOnly);
        QFETCH(std::optional<QString>, pageTitle);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        // Nothing has been loaded, so the page opens in its empty state.
        showPage(favoritesOnly, pageTitle);
        QCOMPARE(page->pageTitle(), title);
        QCOMPARE(page->titleLabel()->text(), title);
        QVERIFY(page->titleLabel()->isVisible());
        QCOMPARE(page->content(), ClipboardPage::Content::empty);
        // The symbol drawn is the one named, 34 points in muted ink at 70 %.
        const QImage expected = SymbolIcon::pixmap(symbol, withOpacity(Theme::mutedInk(), 0.7),
                                                   SymbolIcon::pixelSizeForPointSize(34), page->devicePixelRatioF())
                                    .toImage();
        QCOMPARE(page->emptySymbol()->pixmap().toImage(), expected);
        QVERIFY(page->emptySymbol()->isVisible());
        QCOMPARE(page->emptyText()->text(), text);
        QVERIFY(page->emptyText()->isVisible());
    }

    void clearButtonAndSharedFilter()
    {
        QVERIFY(f->load(history()));
        showPage();
        QAbstractButton *clear = page->searchField()->clearButton();
        QVERIFY(!clear->isVisible());
        // One space is enough for the clear button, although it filters nothing: the button goes
        // by the field's text, the rows by the trimmed search.
        typeSearch(QStringLiteral(" "));
        QVERIFY(clear->isVisible());
        QCOMPARE(shownTitles().size(), 5);
        // The field now holds " beta", and trimming makes it match.
        typeSearch(QStringLiteral("beta"));
        QCOMPARE(shownTitles(), QStringList{"beta"});
        QTest::mouseClick(clear, Qt::LeftButton);
        // Clearing has to reach the shared filter as well as the field, because the next page
        // starts from the filter.
        QCOMPARE(f->filter.search(), QString());
        QCOMPARE(page->searchField()->lineEdit()->text(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(shownTitles().size(), 5);

        // The chip and the search outlive the page: the favourites page starts with them.
        QTest::mouseClick(chip(QStringLiteral("文本")), Qt::LeftButton);
        typeSearch(QStringLiteral("be"));
        // The old page is destroyed before the new one is built; what carries over lives in the
        // fixture's filter.
        page.reset();
        showPage(true);
        QCOMPARE(page->searchField()->lineEdit()->text(), QStringLiteral("be"));
        QVERIFY(chip(QStringLiteral("文本"))->isChosen());
        // Three conditions meet here: a favourite, of the text kind, containing "be". alpha and
        // pinned are texts but no favourites, and the link is a favourite but no text.
        QCOMPARE(shownTitles(), QStringList{"beta"});
        QCOMPARE(page->imageZoomScale(), 1.0);
    }

    void clickCopiesTextAndLinksOnly()
    {
        QVERIFY(f->load(history()));
        showPage();
        clickRow(rowOf(QStringLiteral("alpha")));
        // Read by a separate xclip process, so this shows what another program would paste. The
        // text arrives there a moment after the click, hence the retry.
        QTRY_COMPARE(Xclip::read(QStringLiteral("UTF8_STRING")), QByteArray("alpha text"));
        clickRow(rowOf(QStringLiteral("https://example.com/a?b=1")));
        QTRY_COMPARE(Xclip::read(QStringLiteral("UTF8_STRING")), QByteArray("https://example.com/a?b=1"));

        // An image row copies nothing, beside or on its thumbnail.
        settleThumbnails();
        const int image = rowOf(QStringLiteral("图片"));
        // Taken before the click, so an unchanged count shows that nothing was copied.
        const int changes = f->clipboard.changeCount();
        // 100 to the right of the middle is on the row but beside its thumbnail.
        clickRow(image, rowCentre(image) + QPoint(100, 0));
        // That nothing happens cannot be waited for, so a fixed pause gives a late copy time to
        // show up.
        QTest::qWait(200);
        QCOMPARE(f->clipboard.changeCount(), changes);
        // A copy made by the page itself must not come back as a new entry.
        QCOMPARE(f->store->items().size(), 5); // the entry keeps its place; nothing new
        QVERIFY(!page->previewSheet());
        clickRow(image, thumbnailCentre(image));
        QVERIFY(page->previewSheet());
        QCOMPARE(f->clipboard.changeCount(), changes);

        // The keyboard does what a click does.
        page->previewSheet()->doneButton()->click();
        // The sheet does not have to be gone when click() returns, so its end is waited for.
        QTRY_VERIFY(!page->previewSheet());
        ClipboardItemView *view = page->listView();
        view->setFocus();
        // Return acts on the current row, so that row is set first; the focus alone would not
        // choose beta.
        view->setCurrentIndex(page->model()->index(rowOf(QStringLiteral("beta"))));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(Xclip::read(QStringLiteral("UTF8_STRING")), QByteArray("beta words"));
    }

    // A double click on a row's one button, or on a row that copies, acts once.
    void doubleClickActsOnce_data()
    {
        QTest::addColumn<QString>("chipCaption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("onThumbnail");
        QTest::newRow("text row copies once") << "全部" << "alpha" << false;
        QTest::newRow("thumbnail opens one preview") << "全部" << "图片" << true;
        QTest::newRow("tile opens one preview") << "图片" << "图片" << true;
    }
    void doubleClickActsOnce()
    {
        QFETCH(QString, chipCaption);
        QFETCH(QString, title);
        QFETCH(bool, onThumbnail);
        QVERIFY(f->load(history()));
        showPage();
        QTest::mouseClick(chip(chipCaption), Qt::LeftButton);
        // Without a decoded picture there is no thumbnail to aim at, and the click would land
        // elsewhere.
        settleThumbnails();
        const int row = rowOf(title);
        const QPoint at = onThumbnail ? thumbnailCentre(row) : rowCentre(row);
        QWidget *viewport = shownView()->viewport();
        const int changes = f->clipboard.changeCount();

        // As the window system delivers one: press, release, double click, release.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        // A guarded pointer: had the second click replaced the sheet, it would turn null and the
        // comparison below would fail, where a plain pointer would dangle.
        const QPointer<ImagePreviewSheet> sheet = page->previewSheet();
        // A copy, so that the id of the first opening can be compared after the double click.
        const std::optional<ImagePreview> preview = page->imagePreview();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);

        if (onThumbnail) {
            QVERIFY(sheet);
            QCOMPARE(page->previewSheet(), sheet.data());
            // The same id means that the preview was not opened a second time.
            QCOMPARE(page->imagePreview()->id, preview->id);
        } else {
            QTRY_COMPARE(f->clipboard.changeCount(), changes + 1);
            // The count is right once already; the pause lets a second copy, from the double
            // click, arrive and spoil it.
            QTest::qWait(300);
            QCOMPARE(f->clipboard.changeCount(), changes + 1);
            QVERIFY(!page->previewSheet());
        }
        // Neither way of opening or copying adds, removes or doubles an entry.
        QCOMPARE(f->store->items().size(), 5);
    }

    void newCaptureShowsBelowPinned()
    {
        QVERIFY(f->load(history()));
        showPage();
        // Another process offers the text, as a copy in another application would. The process is
        // handed out through owner, and cleanup() ends it.
        QVERIFY(f->offerWithXclip("fresh words", owner));
        // Asks for the clipboard at once, so the test does not hang on the store's own timing.
        f->store->pollPasteboardNow();
        // value() gives an empty string while the row does not exist yet, so the retries cannot
        // read out of range.
        QTRY_COMPARE(shownTitles().value(1), QStringLiteral("fresh words"));
        QCOMPARE(shownTitles().value(0), QStringLiteral("pinned"));
    }

    void contextMenuItems_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<QStringList>("titles");
        // The end of the menu is the same for each kind; the rows differ in what comes before it.
        const QStringList rest = {"搜索", "添加标签", "--", "复制", "删除"};
        // The text looks like a link, but the entry's kind decides, so there is no item to open
        // it.
        QTest::newRow("text") << ClipKind::text << "https://looks.like/link" << false << false
                              << QStringList{"置顶", "收藏"} + rest;
        QTest::newRow("link") << ClipKind::url << "https://example.com/x" << false << false
                              << QStringList{"用默认浏览器打开", "--", "置顶", "收藏"} + rest;
        QTest::newRow("ftp link") << ClipKind::url << "ftp://files.example.com/a" << false << false
                                  << QStringList{"用默认浏览器打开", "--", "置顶", "收藏"} + rest;
        // The space in the host makes this no valid address, so a link entry alone is not enough
        // for the open item.
        QTest::newRow("link that is no address") << ClipKind::url << "https://exa mple.com" << false << false
                                                 << QStringList{"置顶", "收藏"} + rest;
        // This one is a valid address, so here it is the scheme that keeps the open item away.
        QTest::newRow("file link is not opened") << ClipKind::url << "file:///etc/passwd" << false << false
                                                 << QStringList{"置顶", "收藏"} + rest;
        QTest::newRow("script link is not opened") << ClipKind::url << "javascript:alert(1)" << false << false
                                                   << QStringList{"置顶", "收藏"} + rest;
        // The first two titles show what the click will do, so they turn round with the entry's
        // state.
        QTest::newRow("pinned favourite") << ClipKind::text << "t" << true << true
                                          << QStringList{"取消置顶", "取消收藏"} + rest;
    }
    void contextMenuItems()
    {
        QFETCH(ClipKind, kind);
        QFETCH(QString, text);
        QFETCH(bool, pinned);
        QFETCH(bool, favorite);
        QFETCH(QStringList, titles);
        QVERIFY(f->load({entry(kind, text, text, "S", 1, favorite, {}, pinned)}));
        showPage();
        QMenu *menu = openMenu(0);
        QVERIFY(menu);
        QCOMPARE(actionTitles(menu), titles);
        // An open popup takes the input, so it is closed before the page is destroyed.
        menu->close();
    }

    void contextMenuActions()
    {
        QVERIFY(f->load(history()));
        showPage();

        // Pin: moves to the top among the pinned, and the next menu offers the way back.
        choose(openMenu(rowOf("beta")), QStringLiteral("置顶"));
        QTRY_COMPARE(shownTitles().mid(0, 2), (QStringList{"beta", "pinned"}));
        // Pinning sets the entry's mark and leaves its place in the store alone: beta is still at
        // 3, and the new order is the page's.
        QVERIFY(f->store->items().at(3).pinned());
        QCOMPARE(actionTitles(openMenu(rowOf("beta"))).mid(0, 2), (QStringList{"取消置顶", "取消收藏"}));
        // openMenu() leaves the menu open, and it belongs to the page that is destroyed next.
        page->contextMenu()->close();

        // Favourite off, on the favourites page: the row leaves it at once.
        page.reset();
        showPage(true);
        // beta was pinned above, so it comes before the link although the link is newer.
        QCOMPARE(shownTitles(), (QStringList{"beta", "https://example.com/a?b=1"}));
        choose(openMenu(rowOf("beta")), QStringLiteral("取消收藏"));
        QTRY_COMPARE(shownTitles(), QStringList{"https://example.com/a?b=1"});

        // Open the link: handed to the desktop as it stands.
        choose(openMenu(0), QStringLiteral("用默认浏览器打开"));
        // The fixture's opener records the addresses it is handed; the counts below go on from
        // this one.
        QTRY_COMPARE(f->opener.openedUrls.size(), 1);
        QCOMPARE(f->opener.openedUrls.last().toString(), QStringLiteral("https://example.com/a?b=1"));

        // Web search of the whole text.
        choose(openMenu(0), QStringLiteral("搜索"));
        QTRY_COMPARE(f->opener.openedUrls.size(), 2);
        // The "=" inside the searched text is sent as %3D, so it cannot be taken for a separator
        // of the query, while ":", "/" and "?" may stand in a query as they are.
        QCOMPARE(f->opener.openedUrls.last().toEncoded(),
                 QByteArray("https://www.baidu.com/s?wd=https://example.com/a?b%3D1"));

        page.reset();
        showPage();
        // Copy an image entry: the image itself goes to the clipboard.
        choose(openMenu(rowOf("图片")), QStringLiteral("复制"));
        // Fetches the clipboard as PNG and decodes it: the size shows that the full image was
        // offered and not its thumbnail.
        QTRY_VERIFY(QImage::fromData(Xclip::read(QStringLiteral("image/png"))).size() == QSize(1920, 1080));
        // Web search from an image entry: an empty query value.
        choose(openMenu(rowOf("图片")), QStringLiteral("搜索"));
        // The address from the search before is still the last one until this search arrives, so
        // the comparison is retried.
        QTRY_COMPARE(f->opener.openedUrls.last().toEncoded(), QByteArray("https://www.baidu.com/s?wd="));

        // Delete: at once, from every page; the image file stays.
        choose(openMenu(rowOf("图片")), QStringLiteral("删除"));
        QTRY_COMPARE(shownTitles().size(), 4);
        QVERIFY(!shownTitles().contains("图片"));
        // Deleting removes the entry from the store and leaves its file on disk.
        QVERIFY(QFile::exists(imagePath));
    }

    // "删除" is drawn in the destructive style: its title in red.
    void deleteDrawnInRed()
    {
        QVERIFY(f->load(history()));
        showPage();
        // The menu is grabbed as it appears on screen, so the colours checked are the ones really
        // painted.
        QMenu *menu = openMenu(rowOf("alpha"));
        QTRY_VERIFY(menu->isVisible());
        const QImage shot = menu->grab().toImage();
        // Gives the part of a menu item right of its icon, by leaving out a square of the item's
        // height and 8 more. In an item 30 high the title area starts 38 in.
        auto titleArea = [&](const QString &title) {
            for (QAction *action : menu->actions()) {
                if (action->text() == title) {
                    // Past the icon: the title alone.
                    const QRect item = menu->actionGeometry(action);
                    return item.adjusted(item.height() + 8, 0, 0, 0);
                }
            }
            // An unknown title gives an empty area, where no pixel is counted, so the first check
            // would fail.
            return QRect();
        };
        QVERIFY(redPixels(shot, titleArea(QStringLiteral("删除"))) > 10);
        // The counterpart: an ordinary item has no red at all, so the red above belongs to "删除"
        // and not to the menu's general style.
        QCOMPARE(redPixels(shot, titleArea(QStringLiteral("复制"))), 0);
        // Shows that the area for "复制" really covers its title; otherwise zero red pixels would
        // prove nothing.
        QVERIFY(darkPixels(shot, titleArea(QStringLiteral("复制"))) > 10);
        menu->close();
    }

    void noteSheet()
    {
        QVERIFY(f->load(history()));
        showPage();
        choose(openMenu(rowOf("alpha")), QStringLiteral("添加标签"));
        QTRY_VERIFY(page->noteSheet() && page->noteSheet()->isVisible());
        NoteSheet *sheet = page->noteSheet();
        // The sheet opens with the entry's present note, not with an empty field.
        QCOMPARE(sheet->field()->text(), QStringLiteral("call BOB later"));
        // While the sheet is open the page remembers which entry it belongs to; after closing,
        // that is empty again.
        QVERIFY(page->noteItem() && page->noteItem()->title() == QStringLiteral("alpha"));

        // Return in the field presses neither button.
        sheet->field()->setFocus();
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        QVERIFY(page->noteSheet() && page->noteSheet()->isVisible());

        // Cancel after editing keeps the old note.
        sheet->field()->selectAll();
        QTest::keyClicks(sheet->field(), QStringLiteral("changed"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->noteSheet());
        QVERIFY(!page->noteItem());
        // Read from the store, since the row on the page need not show the whole note.
        QCOMPARE(f->store->items().at(0).note(), QStringLiteral("call BOB later"));

        // Saved exactly as typed, spaces included; the search then finds it.
        choose(openMenu(rowOf("beta")), QStringLiteral("添加标签"));
        QTRY_VERIFY(page->noteSheet());
        QCOMPARE(page->noteSheet()->field()->text(), QString());
        QCOMPARE(page->noteSheet()->field()->placeholderText(), QStringLiteral("备注（可选）"));
        // Mixes both ways of typing: the spaces and latin letters go in as keys, the Chinese as
        // input-method commits.
        typeText(page->noteSheet()->field(), QStringLiteral("  海边 photo  "));
        QTest::mouseClick(page->noteSheet()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->noteSheet());
        QCOMPARE(f->store->items().at(3).note(), QStringLiteral("  海边 photo  "));
        // From here on the search stays set, so beta is the only row and the next menu can be
        // opened on row 0.
        typeSearch(QStringLiteral("海边"));
        QCOMPARE(shownTitles(), QStringList{"beta"});

        // An emptied field clears the note.
        choose(openMenu(0), QStringLiteral("添加标签"));
        QTRY_VERIFY(page->noteSheet());
        page->noteSheet()->field()->clear();
        QTest::mouseClick(page->noteSheet()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->noteSheet());
        // Checked in the store: without its note, beta no longer matches the search that is still
        // set and leaves the page.
        QCOMPARE(f->store->items().at(3).note(), QString());
    }

    // A copy of megabytes: the row draws and names the start of its title,
    // while the search and the copy still use the whole text.
    void largeEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("tail"); // found only at the text's very end
        // The tail is typed in lower case while the text ends in capitals, so the row also tests
        // that case is ignored in a long text.
        QTest::newRow("6 MiB on one line")
            << repeatedTo(QStringLiteral("qwertyuiopasdfghjklxcvbnm0123456789+/"), 6 * mib) + QStringLiteral("ENDWORD")
            << "Terminal" << "endword";
        // The same size as above but full of line breaks, which the shown title has to turn into
        // spaces.
        QTest::newRow("6 MiB of short lines")
            << repeatedTo(QStringLiteral("2024-05-01 INFO served in 4 ms\n"), 6 * mib) + QStringLiteral("ENDWORD")
            << "Terminal" << "endword";
        // Sizes count UTF-16 units, so these 2 MiB of Chinese are about three times as many bytes
        // on the clipboard.
        QTest::newRow("Chinese lines") << repeatedTo(QStringLiteral("这是一段很长的中文日志内容。\n"), 2 * mib) + QStringLiteral("结尾词")
                                       << "编辑器" << "结尾词";
        // Here the source is huge and the text short, so there is no second entry to compare with,
        // and the tail is the text itself.
        QTest::newRow("a source name of a megabyte") << QStringLiteral("short text") << repeatedTo(QStringLiteral("Tool "), mib)
                                                     << "short text";
        // Tags and entities have to come out as typed; read as rich text, the row's name would
        // lose them.
        QTest::newRow("markup is plain text") << QStringLiteral("<b>粗体</b> &amp; <img src=x>") << "<i>App</i>" << "&amp;";
    }
    void largeEntries()
    {
        QFETCH(QString, text);
        QFETCH(QString, source);
        QFETCH(QString, tail);
        // Beside a long one, an entry made of its start: the two rows must look alike.
        const QString start = TextLines::prefix(text, 300);
        // Made before the long one, so it is never the newer of the two.
        const ClipboardItem startEntry = entry(ClipKind::text, start, start, source, 1);
        // The long entry is first and the unrelated one last, so the long one is row 0 throughout
        // the test.
        QList<ClipboardItem> items = {entry(ClipKind::text, text, text, source, 1),
                                      entry(ClipKind::text, "other", "other", "Editor", 2)};
        // A text of up to 300 units is its own start, and a second entry made of it would just be
        // a duplicate.
        if (start.size() < text.size())
            items.insert(1, startEntry);
        QVERIFY(f->load(items));
        showPage();

        QTRY_COMPARE(page->listView()->model()->rowCount(), items.size());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page->listView());
        // Each row is a child of the list in the accessibility tree; child(0) is the long entry.
        QVERIFY(list && list->child(0));
        const QString name = list->child(0)->text(QAccessible::Name);
        // The name is the start of the title with line breaks as spaces, and an ellipsis if
        // something was left out. Replacing one character by one keeps the length, so comparing it
        // with the whole text still tells whether it was cut.
        QString expected = TextLines::prefix(text);
        expected.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QCOMPARE(name, expected.size() < text.size() ? expected + QChar(0x2026) : expected);
        const QString description = list->child(0)->text(QAccessible::Description);
        // Bounds the description, so a source name of a megabyte is not handed on whole.
        QVERIFY(description.size() <= TextLines::shownLimit + 100);
        QVERIFY(description.startsWith(QStringLiteral("来源：") + TextLines::prefix(source, 100)));

        if (start.size() < text.size()) {
            const QImage shot = page->listView()->viewport()->grab().toImage();
            const QRect first = page->listView()->visualRect(page->model()->index(0));
            const QRect second = page->listView()->visualRect(page->model()->index(1));
            // Both rows have the same source and the same beginning, so equal pixels mean that the
            // length of the rest has no influence on the drawing.
            QCOMPARE(shot.copy(first), shot.copy(second));
            // Two blank rows would be equal as well; this makes sure that text was drawn.
            QVERIFY(darkPixels(shot, first) > 20);
        }

        // The search reads the whole text.
        typeSearch(tail);
        // The tail stands at the very end of the long entry; the entry made of its start lacks it,
        // so one row is left.
        QCOMPARE(page->model()->rowCount(), 1);
        // The model still holds the whole text; just the drawing and the names are shortened.
        QCOMPARE(page->model()->item(0).text().size(), text.size());
        page->searchField()->clearButton()->click();

        // A click copies the whole text.
        clickRow(0);
        // Compared in UTF-8 bytes, because that is what the clipboard delivers: a Chinese
        // character is one unit in a QString but three bytes here.
        QTRY_COMPARE(Xclip::read(QStringLiteral("UTF8_STRING")).size(), text.toUtf8().size());
    }

    // A note too long for the field shows its start and a line that says so.
    // Editing the field edits that start, and the rest stays after it.
    void largeNote_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("10 MB of lines") << repeatedTo(QStringLiteral("一行备注 line of a note\n"), 10 * 1000 * 1000);
        QTest::newRow("10 MB on one line") << repeatedTo(QStringLiteral("备注"), 10 * 1000 * 1000);
        // 32767 is the default maximum length of a QLineEdit, so this note just fits and is edited
        // whole.
        QTest::newRow("as long as the field holds") << repeatedTo(QStringLiteral("ab"), 32767);
        // One unit more no longer fits, so this is the shortest note treated as too long.
        QTest::newRow("one more") << repeatedTo(QStringLiteral("ab"), 32768);
    }
    void largeNote()
    {
        QFETCH(QString, note);
        QVERIFY(f->load({entry(ClipKind::text, "alpha", "alpha", "Editor", 1, false, note)}));
        showPage();
        const bool tooLong = note.size() > 32767;
        // Returns whether the sheet came up, so that QVERIFY in the test body stops the test; a
        // check inside the lambda would leave just the lambda.
        auto openSheet = [&] {
            choose(openMenu(0), QStringLiteral("添加标签"));
            return QTest::qWaitFor([&] { return page->noteSheet() && page->noteSheet()->isVisible(); });
        };
        // Reports in the same way whether the sheet has closed. From then on the old sheet pointer
        // must not be used.
        auto save = [&] {
            QTest::mouseClick(page->noteSheet()->saveButton(), Qt::LeftButton);
            return QTest::qWaitFor([&] { return !page->noteSheet(); });
        };

        QVERIFY(openSheet());
        NoteSheet *sheet = page->noteSheet();
        const QString shown = sheet->field()->text();
        // A long note shows the start that TextLines::prefix() cuts, and the expected text is made
        // by the same function.
        QCOMPARE(shown, tooLong ? TextLines::prefix(note) : note);
        QCOMPARE(sheet->longNoteNotice()->isVisible(), tooLong);
        if (tooLong)
            QCOMPARE(sheet->longNoteNotice()->text(),
                     QStringLiteral("备注很长，这里只显示和编辑它的开头，其余部分保存时保持原样。"));
        // Saved untouched: the whole note stays.
        QVERIFY(save());
        // The field held just the start of a long note, so saving what it shows would have lost
        // the rest.
        QCOMPARE(f->store->items().at(0).note(), note);

        // A key typed and taken back again: the whole note stays.
        QVERIFY(openSheet());
        // Each opening has its own sheet, so the pointer is fetched again.
        sheet = page->noteSheet();
        sheet->field()->setFocus();
        // Moves to the front without selecting, so the "x" is put in and replaces nothing.
        sheet->field()->home(false);
        typeText(sheet->field(), QStringLiteral("x"));
        QTest::keyClick(sheet->field(), Qt::Key_Backspace);
        QVERIFY(save());
        QCOMPARE(f->store->items().at(0).note(), note);

        // Edited at both ends of the field: the rest follows what the field holds.
        QVERIFY(openSheet());
        sheet = page->noteSheet();
        sheet->field()->setFocus();
        sheet->field()->end(false);
        // The two deletions come before the two insertions: a note of 32767 fills the field, and a
        // character typed first would be refused.
        QTest::keyClick(sheet->field(), Qt::Key_Backspace);
        QTest::keyClick(sheet->field(), Qt::Key_Backspace);
        typeText(sheet->field(), QStringLiteral("尾"));
        sheet->field()->home(false);
        typeText(sheet->field(), QStringLiteral("头"));
        // What the field should hold: a new first character, the shown start less its last two
        // characters, and a new last one.
        const QString edited = QStringLiteral("头") + shown.chopped(2) + QStringLiteral("尾");
        QCOMPARE(sheet->field()->text(), edited);
        QVERIFY(save());
        // The rest begins where the shown part ended, however much the edit changed its length. If
        // "abcdef" of "abcdefXYZ" was shown, the note becomes "头abcd尾" and then "XYZ". For a note
        // shown whole, mid() adds nothing.
        QCOMPARE(f->store->items().at(0).note(), edited + note.mid(shown.size()));
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("sliderValue"); // thousandths of the scale
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("entries");
        // Tiles are 130 wide at 100 % with gaps of 12, in a width of 316. At 70 % a tile is 91:
        // three take 3 * 91 + 2 * 12 = 297, four would take 400.
        QTest::newRow("smallest") << 700 << 3 << "70%" << 7;
        QTest::newRow("default") << 1000 << 2 << "100%" << 7;
        // Two tiles of 141.7 and a gap take 295.4, which still fits into 316.
        QTest::newRow("just two") << 1090 << 2 << "109%" << 7;
        // Two tiles of 156 and a gap would take 324, more than 316, so one column is left.
        QTest::newRow("one") << 1200 << 1 << "120%" << 7;
        QTest::newRow("largest") << 2200 << 1 << "220%" << 7;
        // The same size as the default but with enough entries to need the scroll bar, which must
        // not cost a column.
        QTest::newRow("scrolling") << 1000 << 2 << "100%" << 30;
    }
    void gridColumns()
    {
        QFETCH(int, sliderValue);
        QFETCH(int, columns);
        QFETCH(QString, percent);
        QFETCH(int, entries);
        QList<ClipboardItem> images;
        // One file serves all the entries: the test is about the places of the tiles, not about
        // their pictures.
        const QString path = f->writeImage(QStringLiteral("tile.png"), {64, 48}, Qt::red);
        for (int i = 0; i < entries; ++i)
            images << entry(ClipKind::image, QString(), QString(), "V", i, false, {}, false, path);
        QVERIFY(f->load(images));
        showPage();
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        page->imageSizeBar()->slider()->setValue(sliderValue);
        QCOMPARE(page->imageSizeBar()->percentLabel()->text(), percent);
        const double scale = sliderValue / 1000.0;
        QCOMPARE(page->imageZoomScale(), scale);

        // Tiles of the scaled size, as many to a row as fit, 12 apart, centred.
        ClipboardItemView *grid = page->gridView();
        // The count the view states is checked first; the places measured below have to agree with
        // it.
        QCOMPARE(grid->columnCount(), columns);
        // The view lays out again a moment after its size changed.
        QTRY_VERIFY(grid->visualRect(page->model()->index(columns)).topLeft() == QPoint(0, grid->gridSize().height())
                    && grid->visualRect(page->model()->index(0)).topLeft() == QPoint(0, 0));
        settleThumbnails();
        // Left edges in page coordinates, where the margins are known, and not in those of the
        // viewport.
        QList<double> lefts;
        const int viewportLeft = grid->viewport()->mapTo(page.get(), QPoint(0, 0)).x();
        // One tile more than a row holds, so the last one measured is the first of the second row.
        for (int row = 0; row < columns + 1; ++row) {
            const QModelIndex index = page->model()->index(row);
            const QRectF tile = grid->rowDelegate()->previewButtonRect(index, grid->visualRect(index), 1.0);
            QCOMPARE(tile.size(), QSizeF(130 * scale, 100 * scale));
            lefts << viewportLeft + tile.left();
        }
        QCOMPARE(lefts.at(columns), lefts.at(0)); // the next row starts again on the left
        // Neighbours start one tile and one gap apart, 142 at 100 %, give or take a pixel for
        // rounding.
        if (columns > 1)
            QVERIFY(qAbs(lefts.at(1) - lefts.at(0) - (130 * scale + 12)) <= 1);
        // The width of a full row of tiles. At 100 % it is 2 * 130 + 12 = 272, so centred in the
        // 316 that begin at 22 the first tile starts at 22 + (316 - 272) / 2 = 44.
        const double block = columns * 130 * scale + (columns - 1) * 12;
        // Centred; beside the scroll bar up to a pixel and a half to the left.
        const double offCentre = lefts.at(0) - (22 + (316 - block) / 2);
        QVERIFY2(offCentre <= 1 && offCentre >= (grid->verticalScrollBar()->isVisible() ? -1.5 : -1),
                 qPrintable(QString::number(lefts.at(0))));
        // With the 30 entries the bar has to be there, or that row would not test what it is meant
        // for; with 7 it may be there or not.
        QVERIFY(grid->verticalScrollBar()->isVisible() || entries <= 7);
    }

    // Beside the scroll bar, at every tile size, the grid shows the columns
    // it counts, centred.
    void gridColumnsBesideTheScrollBar()
    {
        QList<ClipboardItem> images;
        const QString path = f->writeImage(QStringLiteral("tile.png"), {64, 48}, Qt::red);
        for (int i = 0; i < 40; ++i)
            images << entry(ClipKind::image, QString(), QString(), "V", i, false, {}, false, path);
        QVERIFY(f->load(images));
        showPage();
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        ClipboardItemView *grid = page->gridView();
        QSlider *slider = page->imageSizeBar()->slider();
        // Collects the sizes that fail and goes on, so one run names each of them and not just the
        // first.
        QStringList wrong;
        // Goes through each value the slider can take, since a column may be lost in a narrow
        // range between two round sizes.
        for (int value = slider->minimum(); value <= slider->maximum(); ++value) {
            slider->setValue(value);
            // Lays out at once; the view would otherwise do it later and the rectangles would
            // belong to the size before.
            grid->doItemsLayout();
            QVERIFY(grid->verticalScrollBar()->isVisible());
            const int columns = grid->columnCount();
            // Three tiles describe the grid: the first, the last of the first row, and the first
            // of the second row by the view's own count.
            const QRect first = grid->visualRect(page->model()->index(0));
            const QRect last = grid->visualRect(page->model()->index(columns - 1));
            const QRect next = grid->visualRect(page->model()->index(columns));
            const double scale = value / 1000.0;
            const double block = columns * 130 * scale + (columns - 1) * 12;
            // A cell may be wider than its tile, which sits in its middle, so half the difference
            // is added: a tile of 130 in a cell of 150 starts 10 in.
            const double tileLeft = grid->viewport()->mapTo(page.get(), first.topLeft()).x()
                + (first.width() - 130 * scale) / 2;
            const double offCentre = tileLeft - (22 + (316 - block) / 2);
            // The stated columns are right when the last of them is still on the first line and
            // the next tile starts a new line at the same left edge.
            if (last.top() != first.top() || next.top() == first.top() || next.left() != first.left()
                || offCentre > 1 || offCentre < -1.5)
                wrong << QStringLiteral("%1: %2 columns, %3 off centre").arg(value).arg(columns).arg(offCentre);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Moving the size slider draws each tile's picture at hand, scaled, and
    // reads no file; once it rests the tiles are decoded at their new size.
    void sizeSliderDrawsPicturesAtHand()
    {
        QList<ClipboardItem> images;
        QList<QColor> colours;
        for (int i = 0; i < 6; ++i) {
            // A colour for each entry, so a pixel tells whose picture a tile shows.
            colours << QColor::fromHsv(50 * i, 200, 200);
            images << entry(ClipKind::image, QString(), QString(), "V", i, false, {}, false,
                            f->writeImage(QStringLiteral("s%1.png").arg(i), {400, 300}, colours.last()));
        }
        QVERIFY(f->load(images));
        showPage();
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        // The pictures at 100 % have to be there first: they are what the slider's movement will
        // scale.
        settleThumbnails();
        ClipboardItemView *grid = page->gridView();
        // The counter before the movement; as long as it stands still, no file was read.
        const int reads = page->thumbnailLoader()->reads();
        const int widthBefore = grid->rowDelegate()->imageFor(page->model()->index(0), 1.0).width();

        QSlider *slider = page->imageSizeBar()->slider();
        for (int value = 1020; value <= 1300; value += 40) {
            slider->setValue(value);
            // Delivers just the pending layout requests and does not run the event loop, so no
            // timer can end the movement between two steps.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            grid->doItemsLayout();
            const QImage shot = grid->viewport()->grab().toImage();
            QCOMPARE(page->thumbnailLoader()->reads(), reads);
            for (int row = 0; row < 2; ++row) {
                const QRect tile = grid->visualRect(page->model()->index(row));
                // The right colour at each step shows that the old picture is drawn, larger, and
                // not a placeholder while the new one is missing.
                QCOMPARE(shot.pixelColor(tile.center().x(), tile.top() + tile.height() / 3).rgb(), colours.at(row).rgb());
            }
        }
        // Directly after the last step the reads are still held back; the next line waits until
        // the view lets them go by itself.
        QVERIFY(grid->holdsReads());
        QTRY_VERIFY(!grid->holdsReads());
        settleThumbnails();
        // Now the files are read again, and the picture kept for the first tile is wider than the
        // one before the movement.
        QVERIFY(page->thumbnailLoader()->reads() > reads);
        QVERIFY(grid->rowDelegate()->imageFor(page->model()->index(0), 1.0).width() > widthBefore);
    }

    void sizeBarEndsAndReset()
    {
        QVERIFY(f->load(history()));
        showPage();
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        QSlider *slider = page->imageSizeBar()->slider();
        slider->setFocus();
        // Home and End go to the two ends of a QSlider, which are 0.7 and 2.2 on this scale.
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(page->imageSizeBar()->percentLabel()->text(), QStringLiteral("70%"));
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(page->imageSizeBar()->percentLabel()->text(), QStringLiteral("220%"));
        QTest::mouseClick(page->imageSizeBar()->resetButton(), Qt::LeftButton);
        QCOMPARE(page->imageSizeBar()->percentLabel()->text(), QStringLiteral("100%"));
        QCOMPARE(page->imageZoomScale(), 1.0);
        // Leaving the image category keeps the size for the way back.
        QTest::keyClick(slider, Qt::Key_End);
        QTest::mouseClick(chip(QStringLiteral("全部")), Qt::LeftButton);
        // The bar disappears with the category, but the value stays with the page.
        QVERIFY(!page->imageSizeBar()->isVisible());
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        QCOMPARE(page->imageSizeBar()->percentLabel()->text(), QStringLiteral("220%"));
    }

    void previewSheet()
    {
        QVERIFY(f->load(history()));
        showPage();
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        // The click below aims at the tile's picture, which has to be decoded first.
        settleThumbnails();
        clickRow(0, thumbnailCentre(0));
        QTRY_VERIFY(page->previewSheet() && page->previewSheet()->isVisible());
        ImagePreviewSheet *sheet = page->previewSheet();
        QCOMPARE(page->imagePreview()->path, imagePath);
        QCOMPARE(sheet->size(), QSize(760, 620));
        QCOMPARE(sheet->percentLabel()->text(), QStringLiteral("100%"));
        // At this point the check is about the file being readable as an image; showsPicture(),
        // used elsewhere, waits for the decoded picture.
        QVERIFY(sheet->showsImage());
        // Fitted: the limiting side fills the area less the 24-point padding.
        const QSize area = sheet->scrollArea()->size();
        // The image is 16:9, so the width is what limits it: an area 760 wide leaves 712, and 712
        // wide is 400.5 high.
        QCOMPARE(sheet->drawnImageSize().width(), double(area.width() - 48));
        QCOMPARE(sheet->scrollArea()->horizontalScrollBar()->maximum(), 0);

        sheet->zoomSlider()->setFocus();
        QTest::keyClick(sheet->zoomSlider(), Qt::Key_Home);
        QCOMPARE(sheet->percentLabel()->text(), QStringLiteral("50%"));
        QTest::keyClick(sheet->zoomSlider(), Qt::Key_End);
        QCOMPARE(sheet->percentLabel()->text(), QStringLiteral("400%"));
        // At 400 % the picture is larger than its area, so there has to be something to scroll.
        QVERIFY(sheet->scrollArea()->horizontalScrollBar()->maximum() > 0);
        QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
        QCOMPARE(sheet->percentLabel()->text(), QStringLiteral("100%"));

        // A file deleted meanwhile: the message, and the controls still work.
        QVERIFY(QFile::remove(imagePath));
        // Moving the zoom makes the sheet notice that the file is gone. One step of the arrow key
        // is ten percent.
        QTest::keyClick(sheet->zoomSlider(), Qt::Key_Right);
        QCOMPARE(sheet->percentLabel()->text(), QStringLiteral("110%"));
        QVERIFY(!sheet->showsImage());
        // The label has no accessor of its own, so it is looked for by its text. It has to be
        // visible too, since a hidden label would tell the user nothing.
        bool told = false;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            told = told || (label->text() == QStringLiteral("图片无法读取") && label->isVisible());
        QVERIFY(told);

        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->previewSheet());
        // Closing the sheet also clears the page's record of what is being previewed.
        QVERIFY(!page->imagePreview());
        // The tile is a placeholder now: a click opens nothing.
        clickRow(0);
        // Gives a sheet that should not come the time to appear.
        QTest::qWait(50);
        QVERIFY(!page->previewSheet());
    }

    void previewPercent_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 1.0 << "100%";
        // 2.3 has no exact binary form, and 2.3 * 100 comes out just under 230, so cutting it off
        // directly would show 229.
        QTest::newRow("2.3 is not 229") << 2.3 << "230%";
        QTest::newRow("0.7") << 0.7 << "70%";
        QTest::newRow("cut, not rounded") << 1.2345 << "123%";
        QTest::newRow("ends") << 4.0 << "400%";
    }
    void previewPercent()
    {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        QCOMPARE(ImagePreviewSheet::percentText(zoom), text);
    }

    void previewFit_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSizeF>("drawn");
        // The area less 24 on each side is 712 by 500. The smaller of 712 / 100 = 7.12 and 500 /
        // 50 = 10 is used, giving 712 by 356.
        QTest::newRow("small image enlarged") << QSizeF(760, 548) << QSizeF(100, 50) << 1.0 << QSizeF(712, 356);
        QTest::newRow("wide image fills the width") << QSizeF(760, 548) << QSizeF(4000, 100) << 1.0 << QSizeF(712, 17.8);
        // The fitted 712 by 17.8 doubled: the zoom multiplies the fitted size, not the size of the
        // image.
        QTest::newRow("zoomed past the area") << QSizeF(760, 548) << QSizeF(4000, 100) << 2.0 << QSizeF(1424, 35.6);
        // Here the height limits: 500 / 1000 = 0.5 gives 25 by 500, and a zoom of 0.5 halves that.
        QTest::newRow("tall image") << QSizeF(760, 548) << QSizeF(50, 1000) << 0.5 << QSizeF(12.5, 250);
        // The height would be 0.00712, so it is raised to one point and stays visible.
        QTest::newRow("one-point floor") << QSizeF(760, 548) << QSizeF(100000, 1) << 1.0 << QSizeF(712, 1);
        // With no width to go by, the height sets the factor, 500 / 10 = 50, and the zero width is
        // raised to one point. Nothing is divided by zero.
        QTest::newRow("zero size") << QSizeF(760, 548) << QSizeF(0, 10) << 1.0 << QSizeF(1, 500);
    }
    void previewFit()
    {
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, image);
        QFETCH(double, zoom);
        QFETCH(QSizeF, drawn);
        const QSizeF got = ImagePreviewSheet::imageDrawSize(area, image, zoom);
        // Compared with a small tolerance, since sizes such as 17.8 are not exact in binary.
        QVERIFY2(qAbs(got.width() - drawn.width()) < 0.01 && qAbs(got.height() - drawn.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
    }

    void previewOpensAfreshEachTime()
    {
        QVERIFY(f->load(history()));
        showPage();
        settleThumbnails();
        const int image = rowOf(QStringLiteral("图片"));
        // Starts as the null id, so the first opening has to bring a real one and the second a
        // different one.
        QUuid last;
        for (int round = 0; round < 2; ++round) {
            clickRow(image, thumbnailCentre(image));
            QTRY_VERIFY(page->previewSheet());
            QCOMPARE(page->previewSheet()->percentLabel()->text(), QStringLiteral("100%"));
            QVERIFY(page->imagePreview()->id != last);
            last = page->imagePreview()->id;
            // Left at 200 % on purpose, so the second round can show that the next sheet starts at
            // 100 % again.
            page->previewSheet()->setZoom(2.0);
            QTest::mouseClick(page->previewSheet()->doneButton(), Qt::LeftButton);
            QTRY_VERIFY(!page->previewSheet());
        }
    }

    // The preview keeps one picture, as large as the largest zoom draws it:
    // sweeping the zoom reads and decodes nothing more.
    void previewKeepsOnePicture()
    {
        // Larger than the sheet draws even at 400 %, so keeping the image at its full size would
        // show up in the numbers below.
        const QString path = f->writeImage(QStringLiteral("uhd.png"), {3840, 2160}, QColor(200, 60, 90));
        QVERIFY(f->load({entry(ClipKind::image, "", "", "Viewer", 1, false, {}, false, path)}));
        showPage();
        settleThumbnails();
        clickRow(0, thumbnailCentre(0));
        // Waits for the decoded picture; its size and its bytes mean nothing before that.
        QTRY_VERIFY(page->previewSheet() && page->previewSheet()->showsPicture());
        ImagePreviewSheet *sheet = page->previewSheet();
        const QSizeF area = sheet->scrollArea()->size();
        // The size drawn at a zoom of 4.0, in device pixels. In an area 760 by 548 at a ratio of 1
        // that is 712 * 4 = 2848 by 1602.
        const QSize largest = (ImagePreviewSheet::imageDrawSize(area, QSizeF(3840, 2160), 4.0)
                               * sheet->devicePixelRatioF()).toSize();
        QCOMPARE(sheet->pictureSize(), largest);
        // Each halving has a quarter of the pixels of the one before, so 1/4 + 1/16 and so on add
        // up to a third. At four bytes a pixel this gives the factor 4 * 4 / 3, with 64 KiB to
        // spare.
        const qint64 bytes = sheet->pictureBytes();
        // The picture and its halvings: a third more than the picture itself.
        QVERIFY(bytes <= qint64(largest.width()) * largest.height() * 4 * 4 / 3 + 64 * 1024);
        const int reads = sheet->fileReads();

        sheet->zoomSlider()->setFocus();
        QTest::keyClick(sheet->zoomSlider(), Qt::Key_Home);
        // 36 stops from 0.5 to 4.0. The arrow key after the last one finds the slider at its end
        // and changes nothing.
        for (int step = 0; step <= 35; ++step) {
            QCOMPARE(sheet->percentLabel()->text(), ImagePreviewSheet::percentText(0.5 + step / 10.0));
            const QImage shot = sheet->scrollArea()->viewport()->grab().toImage();
            // The image is of one colour, so its middle has to show that colour at each zoom,
            // whichever of the kept sizes is drawn.
            QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), QColor(200, 60, 90).rgb());
            QCOMPARE(sheet->fileReads(), reads);
            // Equal bytes at each stop mean that the sweep adds no further copies.
            QCOMPARE(sheet->pictureBytes(), bytes);
            QTest::keyClick(sheet->zoomSlider(), Qt::Key_Right);
        }
        QVERIFY(bytes < 64 * mib);
    }

    // Entry paths are outside input: anything but a regular file of the
    // account's own folder shows the placeholder at once.
    void unsafeImagePaths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("outside the data folder") << "outside";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("missing") << "missing";
        QTest::newRow("not an image") << "garbage";
        QTest::newRow("pixels that do not decode") << "cut";
    }
    void unsafeImagePaths()
    {
        QFETCH(QString, kind);
        // Outside the fixture's folders, and removed with its contents when the test ends.
        QTemporaryDir elsewhere;
        QString path;
        if (kind == QLatin1String("outside")) {
            // A perfectly good image, so it is its place alone that keeps it from being shown.
            path = f->writeImage(QStringLiteral("private.png"), {40, 30}, Qt::blue, elsewhere.path());
        } else if (kind == QLatin1String("fifo")) {
            path = f->imagesDir() + QStringLiteral("/pipe.png");
            // Opening a pipe for reading normally blocks until somebody writes to it, so an
            // attempt to read it would hold the thumbnail wait below until it times out.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // This device never comes to an end, so reading it whole would not finish.
            path = QStringLiteral("/dev/zero");
        } else if (kind == QLatin1String("missing")) {
            path = f->imagesDir() + QStringLiteral("/gone.png");
        } else if (kind == QLatin1String("cut")) {
            // Written as a whole image first, so the cut copy differs from a good file in nothing
            // but its missing half.
            QFile whole(f->writeImage(QStringLiteral("whole.png"), {400, 300}, Qt::blue));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            const QByteArray png = whole.readAll();
            path = f->imagesDir() + QStringLiteral("/cut.png");
            // Local to this branch, so it is closed, and its bytes are written out, before the
            // history is loaded.
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(png.left(png.size() / 2)); // the header reads, the pixels do not
        } else {
            path = f->imagesDir() + QStringLiteral("/bad.png");
            QFile bad(path);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            // Begins as a PNG does, so neither the name nor the first bytes give it away.
            bad.write("\x89PNG\r\n\x1a\n not really");
        }
        QVERIFY(f->load({entry(ClipKind::image, "", "", "V", 1, false, {}, false, path)}));
        showPage();
        // List: the kind's symbol, no button.
        settleThumbnails();
        ClipboardItemView *list = page->listView();
        const QModelIndex index = page->model()->index(0);
        QVERIFY(list->rowDelegate()->imageFor(index, 1.0).isNull());
        // With no picture there is no button to press, and so a click on the row has nothing to
        // open.
        QVERIFY(list->rowDelegate()->previewButtonRect(index, list->visualRect(index), 1.0).isEmpty());
        page->grab();
        // Grid: the placeholder tile, and a click opens nothing.
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        settleThumbnails();
        clickRow(0);
        QTest::qWait(50);
        QVERIFY(!page->previewSheet());
        // The preview of such a path says it cannot be read.
        ImagePreviewSheet sheet(path, [this](const QString &p) {
            // The sheet does not open the path itself: it gets its bytes through this reader,
            // which goes to the store and passes the page's limit on the file size.
            return f->store->readEntryFile(p, ClipboardPage::maxImageFileBytes);
        });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_VERIFY(!sheet.showsImage());
        // The controls stand at their start value even when there is nothing to show.
        QCOMPARE(sheet.percentLabel()->text(), QStringLiteral("100%"));
    }

    // While the history cannot be saved, a line above the entries says so;
    // the next save that succeeds takes it away, and what the file held is
    // in the list then too.
    void historyThatCannotBeSavedIsSaidSo()
    {
        const QString file = f->accountDir() + QStringLiteral("/clipboard-items.json");
        // The file the store keeps this account's history in; the steps below change what lies at
        // its path.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside"))); // a folder where the file should be
        // Signed in again: the file does not read, and saving the cloud's list fails.
        QVERIFY(f->load(history()));
        showPage();
        QLabel *line = page->saveMessage();
        // The save does not have to be over when load() returns, so the line is waited for.
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("剪贴板历史未能保存：无法读取历史文件"));
        // The message has to reach assistive technology in the same words as the screen.
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), line->text());
        // Above the entries, which are laid out below it.
        const auto listTop = [this] { return page->listView()->mapTo(page.get(), QPoint(0, 0)).y(); };
        // Remembered for the end of the test, where the list has to start higher than this.
        const int topUnderTheLine = listTop();
        QVERIFY(line->geometry().bottom() < topUnderTheLine);
        // A row is found at its own middle once the list has been laid out under the line; before
        // that a picture would show the old places.
        QTRY_VERIFY(page->listView()->indexAt(rowCentre(0)).isValid());
        settleThumbnails();
        const QImage image = page->grab().toImage();
        saveScreenshot(image, QStringLiteral("history-not-saved.png"));
        // The text is drawn, one whole line high.
        QVERIFY(darkPixels(image, line->geometry(), 190) > 100);
        // The layout must not squeeze the line below the height of its text.
        QVERIFY(line->height() >= line->fontMetrics().height());

        // The folder goes and a history file is back; a deletion from the menu saves.
        QVERIFY(QDir(file).removeRecursively());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // An entry that the loaded history does not have, so its appearance in the list shows that
        // the file was read and merged and not written over.
        const QByteArray kept =
            ClipboardItem::listToJsonBytes({entry(ClipKind::text, "from the file", "", "Editor", 30)});
        QVERIFY(out.write(kept) == kept.size());
        // Closed, and so written out, before the store looks at the file again.
        out.close();
        QMenu *menu = openMenu(rowOf("beta"));
        // Any change to the history leads to a save; the deletion is the change used here.
        choose(menu, QStringLiteral("删除"));
        f->store->flushFiles();
        QTRY_VERIFY(!line->isVisible());
        // The entries take the line's place.
        QTRY_VERIFY(listTop() < topUnderTheLine);
        // beta is deleted and the file's entry has joined. With an age of 30 it comes after the
        // others, but below the pinned entry, which stays on top.
        QCOMPARE(shownTitles(),
                 (QStringList{"pinned", "alpha", "https://example.com/a?b=1", "图片", "from the file"}));
        QTRY_VERIFY(page->listView()->indexAt(rowCentre(0)).isValid());
        settleThumbnails();
        saveScreenshot(page->grab().toImage(), QStringLiteral("history-saved-again.png"));
    }

    // A history file that does not decode is set aside, and the line above
    // the entries names it until the next load. A save that fails meanwhile
    // is said first, the file set aside under it; the whole text is shown.
    void aHistoryFileSetAsideIsNamed()
    {
        const QString file = f->accountDir() + QStringLiteral("/clipboard-items.json");
        // Says whether the bytes were written in full. The file is a local of the lambda, so it is
        // closed when the result is used.
        const auto place = [](const QString &path, const QByteArray &bytes) {
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        // The start's pull found the cloud empty and saved the history: written over after that.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 10000);
        // Makes sure no save is still pending that would replace the bytes placed next.
        f->store->flushFiles();
        // One entry whose id is a number: the whole file does not decode.
        QVERIFY(place(file, R"([{"id":7,"kind":"text","title":"t","text":"t","fileURLs":[],"source":"s",)"
                            R"("createdAt":0,"favorite":false,"note":"","pinned":false}])"));
        QVERIFY(f->load(history()));
        // The name the file gets has a changing end, so it is looked up by its fixed beginning.
        const QStringList aside =
            QDir(f->accountDir()).entryList({QStringLiteral("clipboard-items.json.unreadable-*")}, QDir::Files);
        // Exactly one: the file is set aside once, not again at each attempt to read it.
        QCOMPARE(aside.size(), 1);
        const QString named =
            QStringLiteral("剪贴板历史未能读取：内容无法识别，已另存为“") + aside.first() + QStringLiteral("”");
        showPage();
        QLabel *line = page->saveMessage();
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), named);
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), named);
        QTRY_VERIFY(showsWholeText(line, page.get())); // once laid out
        QTRY_VERIFY(page->listView()->indexAt(rowCentre(0)).isValid());
        settleThumbnails();
        QImage image = page->grab().toImage();
        saveScreenshot(image, QStringLiteral("history-set-aside.png"));
        QVERIFY(darkPixels(image, line->geometry(), 190) > 200);
        QVERIFY(line->geometry().bottom() < page->listView()->mapTo(page.get(), QPoint(0, 0)).y());

        // A folder where the file should be: a deletion is not saved, and both are said.
        QVERIFY(QFile::remove(file));
        // A folder with something in it cannot be replaced by a file, so the save is bound to
        // fail.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        choose(openMenu(rowOf("beta")), QStringLiteral("删除"));
        f->store->flushFiles();
        const QString both = QStringLiteral("剪贴板历史未能保存：无法写入历史文件\n") + named;
        // The failure comes on a line of its own above the message that was there already.
        QTRY_COMPARE(line->text(), both);
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), both);
        QTRY_VERIFY(showsWholeText(line, page.get()));
        QTRY_VERIFY(page->listView()->indexAt(rowCentre(0)).isValid());
        settleThumbnails();
        image = page->grab().toImage();
        saveScreenshot(image, QStringLiteral("history-set-aside-not-saved.png"));
        // Two messages have more ink than one, hence a higher bound than before.
        QVERIFY(darkPixels(image, line->geometry(), 190) > 300);

        // Saved again: the failure goes, the file's name stays.
        QVERIFY(QDir(file).removeRecursively());
        // Another change is needed for another save; this one finds the path free and succeeds.
        choose(openMenu(rowOf("alpha")), QStringLiteral("删除"));
        f->store->flushFiles();
        QTRY_COMPARE(line->text(), named);
        QVERIFY(line->isVisible());

        // The next load sets nothing aside: the line goes.
        QTRY_VERIFY_WITH_TIMEOUT(f->cloud->clipboardItems(HistoryPageFixture::phone)
                                     == ClipboardItem::listToJson(f->store->items()),
                                 5000); // the deletions uploaded
        // The deletions have reached the cloud by now, so the load starts from a settled state and
        // meets a file that decodes.
        QVERIFY(f->load(history()));
        QTRY_VERIFY(!line->isVisible());
        // The store's message is empty as well, so the line is not just hidden.
        QCOMPARE(f->store->historySaveMessage(), QString());
    }

    void accessibility()
    {
        QVERIFY(f->load(history()));
        showPage();
        // Chips: named by their caption; Press chooses, like a click.
        for (CategoryChip *c : page->chips()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c);
            QCOMPARE(iface->text(QAccessible::Name), c->text());
            // An action that is not listed would not be offered by assistive technology, even if
            // it worked.
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        pressAccessibly(chip(QStringLiteral("网址")));
        QTRY_COMPARE(f->filter.category(), ClipCategory::url);
        QCOMPARE(shownTitles(), QStringList{"https://example.com/a?b=1"});
        pressAccessibly(chip(QStringLiteral("全部")));
        // Back to the full list, because the row names are compared further down.
        QTRY_COMPARE(f->filter.category(), ClipCategory::all);

        // The icon-only clear button has a Chinese name and clears on Press.
        typeSearch(QStringLiteral("zzz"));
        QAbstractButton *clear = page->searchField()->clearButton();
        QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name), QStringLiteral("清除搜索"));
        pressAccessibly(clear);
        QTRY_COMPARE(f->filter.search(), QString());
        QCOMPARE(QAccessible::queryAccessibleInterface(page->searchField()->lineEdit())->text(QAccessible::Name),
                 QStringLiteral("搜索剪贴板内容"));

        // Rows are named by their titles (the kind's title when empty).
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page->listView());
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        // The names come in the order of the rows, and an image without a title is called "图片"
        // here as well.
        QCOMPARE(names, shownTitles());
        QVERIFY(names.contains(QStringLiteral("图片")));

        // The menu key opens the current entry's menu.
        page->listView()->setCurrentIndex(page->model()->index(rowOf("beta")));
        // A keyboard request has no row under it: the point (5, 5) is not beta's, so the right
        // menu can come just from the current entry.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), page->listView()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(page->listView(), &menuKey);
        QVERIFY(page->contextMenu());
        // beta is a favourite and not pinned, which tells its menu from those of the other
        // entries.
        QCOMPARE(actionTitles(page->contextMenu()).mid(0, 2), (QStringList{"置顶", "取消收藏"}));
        page->contextMenu()->close();

        // Tab reaches every control in order: chips, search field, the list.
        QList<QWidget *> expected;
        for (CategoryChip *c : page->chips())
            expected << c;
        expected << page->searchField()->lineEdit() << page->listView();
        page->chips().first()->setFocus();
        // Starts at 1 because the first chip was given the focus directly; each further control
        // has to be reached by one Tab.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(page->focusWidget(), Qt::Key_Tab);
            QCOMPARE(page->focusWidget(), expected.at(i));
        }
        // In the image category the size bar's slider and "重置" come after the search field.
        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        // Starts again from the search field, as the order up to there was checked above.
        page->searchField()->lineEdit()->setFocus();
        QTest::keyClick(page->searchField()->lineEdit(), Qt::Key_Tab);
        QCOMPARE(page->focusWidget(), page->imageSizeBar()->slider());
        QTest::keyClick(page->focusWidget(), Qt::Key_Tab);
        QCOMPARE(page->focusWidget(), page->imageSizeBar()->resetButton());
        QTest::keyClick(page->focusWidget(), Qt::Key_Tab);
        QCOMPARE(page->focusWidget(), page->gridView());
    }

    void screenshots()
    {
        QList<ClipboardItem> items = history();
        // A title far too long for the row, to show in the picture how it is shortened.
        items.insert(1, entry(ClipKind::text, QStringLiteral("一段很长很长的标题，用来看它先缩小再在末尾省略，始终只占一行的样子"),
                              "long", QStringLiteral("一个名字特别长的来源应用程序，会在末尾被截断"), 90, true));
        // A copied log of 6 MiB, and a note of 10 MB on the first entry.
        const QString log = repeatedTo(QStringLiteral("2024-05-01 12:00:07 INFO request served in 4 ms\n"), 6 * mib);
        items.insert(2, entry(ClipKind::text, log, log, QStringLiteral("Terminal"), 95));
        // Set on alpha, whose menu and note sheet are opened below, so the sheet is pictured with
        // its notice for long notes.
        items[0].setNote(repeatedTo(QStringLiteral("很长的备注 "), 10 * 1000 * 1000));
        for (int i = 0; i < 5; ++i) {
            // Widths from 400 to 1200 at one height, so the grid shows tiles of different
            // proportions.
            const QString path = f->writeImage(QStringLiteral("shot%1.png").arg(i), {400 + 200 * i, 300},
                                               QColor::fromHsv(40 * i, 160, 220));
            items << entry(ClipKind::image, "", "", "Viewer", 100 + i, false, {}, false, path);
        }
        // A file that does not exist, so the placeholder is in the picture too.
        items << entry(ClipKind::image, "", "", "Viewer", 200, false, {}, false, f->imagesDir() + "/missing.png");
        QVERIFY(f->load(items));
        showPage();
        settleThumbnails();
        const QImage list = page->grab().toImage();
        saveScreenshot(list, QStringLiteral("history-list.png"));
        // The title sits in ink on the page's own (transparent) ground.
        const QRect title = page->titleLabel()->geometry();
        QVERIFY(darkPixels(list, title) > 0);
        QVERIFY(pixelsOf(list, title, Theme::ink()) > 0);
        // Four pixels left of the title there is nothing but the page's ground, which has to let
        // the canvas through.
        QCOMPARE(list.pixelColor(title.left() - 4, title.center().y()).rgb(), Theme::canvas().rgb());

        QTest::mouseClick(chip(QStringLiteral("图片")), Qt::LeftButton);
        settleThumbnails();
        saveScreenshot(page->grab().toImage(), QStringLiteral("history-grid.png"));

        QTest::mouseClick(chip(QStringLiteral("全部")), Qt::LeftButton);
        settleThumbnails();
        QMenu *menu = openMenu(rowOf("alpha"));
        QTRY_VERIFY(menu->isVisible());
        saveScreenshot(menu->grab().toImage(), QStringLiteral("history-menu.png"));
        choose(menu, QStringLiteral("添加标签"));
        QTRY_VERIFY(page->noteSheet() && page->noteSheet()->isVisible());
        QTest::qWait(50);
        saveScreenshot(page->noteSheet()->grab().toImage(), QStringLiteral("note-sheet.png"));
        QCOMPARE(page->noteSheet()->width(), 380);
        page->noteSheet()->cancelButton()->click();

        // The first row of this name is the history's own blue image, newer than the generated
        // ones. Its place is taken before clickRow() scrolls, so the row has to be in view
        // already.
        clickRow(rowOf("图片"), thumbnailCentre(rowOf("图片")));
        QTRY_VERIFY(page->previewSheet() && page->previewSheet()->showsPicture());
        const QImage preview = page->previewSheet()->grab().toImage();
        saveScreenshot(preview, QStringLiteral("preview-sheet.png"));
        // The picture's own colour fills the middle of the area.
        QCOMPARE(QColor(preview.pixel(380, 300)).rgb(), QColor(30, 120, 200).rgb());
    }
};

// Runs the tests on an X server of their own, so what they copy does not touch the clipboard of
// the desktop they are started from. The screen has room for the preview sheet of 760 by 620.
MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestClipboardPage, QApplication, "1280x800x24")

#include "tst_clipboardpage.moc"
