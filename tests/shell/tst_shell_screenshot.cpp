// Renders the main interface and the edge panel offscreen, with Chinese
// text, checks a few pixels against the theme and keeps the images for a
// person to look at (CTest attaches them to the test).
#include "CompactEdgePanel.h"
#include "RootView.h"
#include "SectionButton.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "SidebarView.h"
#include "Theme.h"

#include <QDir>
#include <QTest>


class TestShellScreenshot : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> fixture;
    std::unique_ptr<RootView> root;

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<ShellFixture>(true);
        // Pages switch at once, so the image holds no half-faded page.
        fixture->settings.setValue(QStringLiteral("reduceMotion"), true);
        root = std::make_unique<RootView>(fixture->env());
        root->resize(415, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTRY_COMPARE(root->state(), RootView::State::expanded);
        QTRY_COMPARE(root->size(), QSize(415, 700));
    }
    void cleanup()
    {
        root.reset();
        fixture.reset();
    }

    void mainInterface()
    {
        fixture->store->setSelectedSection(SidebarSection::team);
        QTest::qWait(50);
        const QImage image = root->grab().toImage();
        saveScreenshot(image, QStringLiteral("main-interface.png"));
        QCOMPARE(image.size(), QSize(415, 700));

        // The margin around the two cards, the column's card, the page's canvas.
        QCOMPARE(QColor(image.pixel(4, 350)).rgb(), Theme::layoutCanvas().rgb());
        QCOMPARE(QColor(image.pixel(37, 560)).rgb(), Theme::navigationBackground().rgb());
        QCOMPARE(QColor(image.pixel(240, 680)).rgb(), Theme::canvas().rgb());
        // The card's rounded corner lets the margin colour through.
        QCOMPARE(QColor(image.pixel(11, 11)).rgb(), Theme::layoutCanvas().rgb());

        // The selected row (团队, the second): a soft mint tile with the symbol
        // and title in mint; the first row is plain.
        const QRect teamRow = root->sidebar()->sectionButton(SidebarSection::team)->geometry().translated(10, 10);
        QCOMPARE(QColor(image.pixel(teamRow.left() + 3, teamRow.center().y())).rgb(), Theme::mintSoft().rgb());
        QVERIFY(pixelsOf(image, teamRow, Theme::mint()) > 20);
        const QRect clipboardRow =
            root->sidebar()->sectionButton(SidebarSection::clipboard)->geometry().translated(10, 10);
        QCOMPARE(QColor(image.pixel(clipboardRow.left() + 3, clipboardRow.center().y())).rgb(),
                 Theme::navigationBackground().rgb());
        QCOMPARE(pixelsOf(image, clipboardRow, Theme::mint()), 0);
        QVERIFY(pixelsOf(image, clipboardRow, Theme::mutedInk()) > 20);

        // The team page's Chinese texts are drawn (glyphs, not empty boxes).
        const QRect page(77, 10, 328, 680);
        QVERIFY(pixelsOf(image, page, Theme::mint()) > 100); // the people symbol
        QVERIFY(darkPixels(image, page) > 150);
    }

    void edgePanel()
    {
        fixture->store->setSelectedSection(SidebarSection::favorites);
        fixture->coordinator->toggleCollapse();
        QTRY_VERIFY(!fixture->coordinator->isAnimating());
        QTRY_COMPARE(root->size(), QSize(84, 368));
        const QImage image = root->grab().toImage();
        saveScreenshot(image, QStringLiteral("edge-panel.png"));

        // Rounded panel on the canvas; the selected tile (收藏, the last) in soft mint.
        QCOMPARE(QColor(image.pixel(0, 0)).rgb(), Theme::canvas().rgb());
        QCOMPARE(QColor(image.pixel(42, 20)).rgb(), Theme::navigationBackground().rgb());
        const QRect favourites = root->edgePanel()->sectionButton(SidebarSection::favorites)->geometry();
        QCOMPARE(favourites, QRect(13, 56 + 3 * 66, 58, 58));
        QCOMPARE(QColor(image.pixel(favourites.left() + 4, favourites.center().y())).rgb(), Theme::mintSoft().rgb());
        QVERIFY(pixelsOf(image, favourites, Theme::mint()) > 20);
        const QRect clipboard = root->edgePanel()->sectionButton(SidebarSection::clipboard)->geometry();
        QCOMPARE(pixelsOf(image, clipboard, Theme::mint()), 0);
        QVERIFY(pixelsOf(image, clipboard, Theme::mutedInk()) > 20);
    }

    void signInScreen()
    {
        fixture->authStore->logout();
        QTRY_COMPARE(root->state(), RootView::State::signedOut);
        QTest::qWait(50);
        const QImage image = root->grab().toImage();
        saveScreenshot(image, QStringLiteral("sign-in.png"));
        QVERIFY(darkPixels(image, image.rect()) > 200);
    }
};

QTEST_MAIN(TestShellScreenshot)
#include "tst_shell_screenshot.moc"
