// Theme constants, the relative-time text, our symbol drawings and the
// pressed look of buttons.
#include "PressFeedbackButtonStyle.h"
#include "RelativeTime.h"
#include "SidebarButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A button that paints itself white: whatever the style adds shows on it.
class WhiteButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
};

// Counts pixels more than half opaque, alpha 129 and up, so the faint edges of smoothed lines do
// not add to the result. Each comparison adds 0 or 1.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}
} // namespace

// Most tests here compare values or images drawn off screen. Only pressFeedback() shows a window,
// because it needs real mouse events and a running animation.
class TestShellTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Channels are fractions from 0 to 1. The table repeats the numbers instead of reading them
    // from Theme, so a changed colour fails until its row is changed too.
    void colours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::addColumn<double>("alpha");
        QTest::newRow("mint") << Theme::mint() << 0.13 << 0.72 << 0.60 << 1.0;
        QTest::newRow("mintSoft") << Theme::mintSoft() << 0.88 << 0.96 << 0.92 << 1.0;
        QTest::newRow("canvas") << Theme::canvas() << 0.985 << 0.99 << 0.985 << 1.0;
        QTest::newRow("layoutCanvas") << Theme::layoutCanvas() << 0.93 << 0.97 << 0.95 << 1.0;
        QTest::newRow("ink") << Theme::ink() << 0.10 << 0.15 << 0.17 << 1.0;
        QTest::newRow("mutedInk") << Theme::mutedInk() << 0.40 << 0.50 << 0.46 << 1.0;
        QTest::newRow("authTextMain") << Theme::authTextMain() << 0.09 << 0.15 << 0.22 << 1.0;
        QTest::newRow("authTextMuted") << Theme::authTextMuted() << 0.45 << 0.51 << 0.60 << 1.0;
        QTest::newRow("authPlaceholder") << Theme::authPlaceholder() << 0.64 << 0.69 << 0.75 << 1.0;
        QTest::newRow("authPrimaryStart") << Theme::authPrimaryStart() << 0.14 << 0.53 << 0.97 << 1.0;
        QTest::newRow("authPrimaryEnd") << Theme::authPrimaryEnd() << 0.39 << 0.70 << 0.99 << 1.0;
        QTest::newRow("authBorder") << Theme::authBorder() << 0.84 << 0.88 << 0.93 << 1.0;
        QTest::newRow("authTabBackground") << Theme::authTabBackground() << 0.91 << 0.94 << 0.97 << 1.0;
        // The one colour in the table that is not fully opaque.
        QTest::newRow("authInputBackground") << Theme::authInputBackground() << 1.0 << 1.0 << 1.0 << 0.92;
        QTest::newRow("navigation") << Theme::navigationBackground() << 0.95 << 0.98 << 0.96 << 1.0;
    }
    void colours()
    {
        QFETCH(QColor, colour);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        QFETCH(double, alpha);
        // QColor keeps 16 bits a channel: far finer than 0.985 vs 0.98.
        constexpr double tolerance = 1e-4;
        // One 16-bit step is about 0.000015, well inside the tolerance. A colour rounded to 8 bits
        // would fail: 0.985 becomes 251/255, about 0.9843, which is off by 0.0007.
        QVERIFY2(qAbs(colour.redF() - red) < tolerance, qPrintable(QString::number(colour.redF())));
        QVERIFY2(qAbs(colour.greenF() - green) < tolerance, qPrintable(QString::number(colour.greenF())));
        QVERIFY2(qAbs(colour.blueF() - blue) < tolerance, qPrintable(QString::number(colour.blueF())));
        QVERIFY(qAbs(colour.alphaF() - alpha) < tolerance);
    }

    void widths()
    {
        QCOMPARE(Theme::sidebarWidth, 55);
        QCOMPARE(Theme::workAreaWidth, 360);
        QCOMPARE(Theme::expandedWindowWidth(), 415);
        // Checked besides the plain 415 so that the total cannot drift from its parts: 55 + 360.
        QCOMPARE(Theme::expandedWindowWidth(), Theme::sidebarWidth + Theme::workAreaWidth);
    }

    void fontNamesSimplifiedChinese()
    {
        // Checks that the family is asked for by name, not that it is installed.
        QVERIFY(Theme::font(13).families().contains(QStringLiteral("Noto Sans CJK SC")));
    }

    void relativeTime_data()
    {
        // Milliseconds before the fixed "now" of relativeTime(). A negative age lies in the
        // future.
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("now") << qint64(0) << QStringLiteral("1 秒前");
        // Ages below one second, negative ones included, are raised to one second, so neither zero
        // nor a minus sign is shown.
        QTest::newRow("future") << qint64(-5000) << QStringLiteral("1 秒前");
        QTest::newRow("half a second") << qint64(500) << QStringLiteral("1 秒前");
        // Units are cut off, not rounded: 59.9 s stays 59 seconds and does not become 60 seconds
        // or a minute.
        QTest::newRow("59.9 s") << qint64(59900) << QStringLiteral("59 秒前");
        QTest::newRow("60 s") << qint64(60000) << QStringLiteral("1 分钟前");
        // 119 / 60 is 1.98, still one minute. The rows below test each later unit in the same way,
        // just before and exactly at its limit.
        QTest::newRow("119 s") << qint64(119000) << QStringLiteral("1 分钟前");
        QTest::newRow("3599 s") << qint64(3599000) << QStringLiteral("59 分钟前");
        QTest::newRow("3600 s") << qint64(3600000) << QStringLiteral("1 小时前");
        QTest::newRow("86399 s") << qint64(86399000) << QStringLiteral("23 小时前");
        QTest::newRow("86400 s") << qint64(86400000) << QStringLiteral("1 天前");
        // One second short of seven days. From seven days on, the text changes from an age to a
        // date.
        QTest::newRow("604799 s") << qint64(604799000) << QStringLiteral("6 天前");
        // 2024-06-15 12:00 minus seven days is the 8th of June.
        QTest::newRow("seven days") << qint64(604800000) << QStringLiteral("6月8日");
        // The age is worked out back from the same "now" that relativeTime() uses, so subtracting
        // it there lands on 5 March 2023, 09:00. The text carries no year, even for a date in an
        // earlier one.
        QTest::newRow("a year and more") << QDateTime(QDate(2023, 3, 5), QTime(9, 0)).msecsTo(
            QDateTime(QDate(2024, 6, 15), QTime(12, 0))) << QStringLiteral("3月5日");
    }
    void relativeTime()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, expected);
        // Must stay equal to the end date in the "a year and more" row, and the seven-day row's
        // expected date depends on it too.
        const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
        QCOMPARE(legacyRelativeTime(now.addMSecs(-ageMs), now), expected);
    }

    void relativeTimeOfOddDates()
    {
        // Nothing sensible to show, but never a crash or an empty text.
        QVERIFY(!legacyRelativeTime(QDateTime()).isEmpty());
        // A year before the common era and one far ahead: both lie well outside the range of ages
        // in the table above.
        QVERIFY(!legacyRelativeTime(QDateTime(QDate(-4000, 1, 1), QTime(0, 0))).isEmpty());
        QVERIFY(!legacyRelativeTime(QDateTime(QDate(9999, 1, 1), QTime(0, 0))).isEmpty());
    }

    void everySymbolIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        // Every symbol the window's views name.
        const QStringList used = {
            "doc.on.clipboard", "person.3.fill", "questionmark.bubble", "calculator", "arrow.down.circle.fill",
            "star.fill", "gearshape.fill", "doc.text", "photo", "link", "arrow.right", "info.circle", "lock", "eye",
            "eye.slash", "checkmark.shield", "person.crop.circle", "envelope", "magnifyingglass",
            "xmark.circle.fill", "xmark.circle", "photo.on.rectangle", "star", "star.slash", "pin", "pin.slash",
            "doc.on.doc", "tag", "trash", "safari", "minus.magnifyingglass", "plus.magnifyingglass", "sparkles",
            "exclamationmark.triangle.fill", "exclamationmark.circle.fill", "checkmark.circle.fill",
            "arrow.down.doc", "arrow.down.circle", "clock", "folder", "folder.fill", "phone.fill",
            "arrow.triangle.2.circlepath", "tray.and.arrow.down"};
        // One row for each name, so a missing drawing is reported by name and the others are still
        // tested. The list is kept by hand: a symbol newly used in a view has to be added here.
        for (const QString &name : used)
            QTest::newRow(qPrintable(name)) << name;
    }
    void everySymbolIsDrawn()
    {
        QFETCH(QString, name);
        // Asked first because image() draws something for unknown names as well, as
        // unknownSymbolIsNeverEmpty() shows. Counting pixels alone would not notice a missing
        // symbol.
        QVERIFY2(SymbolIcon::has(name), "no drawing");
        const QColor colour = Theme::mint();
        const QImage image = SymbolIcon::image(name, colour, 48);
        // A low limit that thin outlines pass too, while an empty image or a few stray dots do
        // not.
        QVERIFY(opaquePixels(image) > 48);
        // Drawn in the asked colour only.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                // Half-transparent edge pixels are left out: their colour may be off by rounding
                // when it is worked back from premultiplied alpha.
                if (pixel.alpha() == 255)
                    QCOMPARE(pixel.rgb(), colour.rgb());
            }
        }
    }

    void unknownSymbolIsNeverEmpty()
    {
        QVERIFY(!SymbolIcon::has(QStringLiteral("no.such.symbol")));
        // An unknown name still gives a visible drawing, so a button whose symbol is missing does
        // not look blank.
        QVERIFY(opaquePixels(SymbolIcon::image(QStringLiteral("no.such.symbol"), Qt::black, 48)) > 48);
        QVERIFY(!SymbolIcon::icon(QStringLiteral("no.such.symbol"), Qt::black).pixmap(24).isNull());
    }

    void filledSymbolsHaveHoles()
    {
        // The cross of xmark.circle.fill is cut out of the disc, not painted over it.
        const QImage image = SymbolIcon::image(QStringLiteral("xmark.circle.fill"), Qt::black, 48);
        // The centre, where the arms of the cross meet, must be fully transparent. A cross painted
        // over the disc would have alpha 255 here. The next point lies in the disc above the
        // cross.
        QCOMPARE(qAlpha(image.pixel(24, 24)), 0);
        QCOMPARE(qAlpha(image.pixel(24, 8)), 255);
    }

    void pressFeedback()
    {
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette palette;
        // Black behind a white button: the shade shows as grey, and whatever the shrink uncovers
        // shows as black.
        palette.setColor(QPalette::Window, Qt::black);
        holder.setPalette(palette);
        auto *layout = new QVBoxLayout(&holder);
        // Puts the button's top left corner at (10, 10) of the holder, so its centre, (50, 50) in
        // its own coordinates, is (60, 60) in the grabbed images.
        layout->setContentsMargins(10, 10, 10, 10);
        auto *button = new WhiteButton(&holder);
        button->setFixedSize(100, 100);
        layout->addWidget(button);
        auto *style = PressFeedbackButtonStyle::apply(button, 16);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        // Released: exactly the bare button, corners included.
        QImage released = holder.grab().toImage();
        // One pixel inside the button's corner. With a radius of 16 it would turn dark if the
        // style clipped the button itself to the rounded shape.
        QCOMPARE(QColor(released.pixel(11, 11)), QColor(Qt::white));
        QCOMPARE(QColor(released.pixel(60, 60)), QColor(Qt::white));

        int clicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 50));
        // The look is animated, so the picture is taken only once the press is complete. At half
        // progress the shade would be too light for the numbers below.
        QTRY_COMPARE(style->pressProgress(), 1.0);
        // Grabs the holder, not the button, so that the background uncovered around the shrunken
        // button is in the picture. In the middle, 255 x (1 - 0.16) gives 214.
        const QImage pressed = holder.grab().toImage();
        // Shade 0.16 over white; the shrink uncovers the black behind the edge.
        QVERIFY(qAbs(qRed(pressed.pixel(60, 60)) - 214) <= 2);
        // Column 10 is the button's outermost one. Scaled by 0.985, the 100 pixels become 98.5,
        // which uncovers 0.75 on each side: the column is three quarters black, about 54 when
        // blended.
        QVERIFY(qRed(pressed.pixel(10, 60)) < 150);
        // Rounded shade: the very corner of the button stays unshaded.
        QVERIFY(qRed(pressed.pixel(12, 12)) > 240);

        // The shade takes no clicks: the button gets its click.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 50));
        // The click is emitted during the release, so it can be counted at once. The shade fades
        // over time and has to be waited for.
        QCOMPARE(clicks, 1);
        QTRY_COMPARE(style->pressProgress(), 0.0);
        QCOMPARE(QColor(holder.grab().toImage().pixel(60, 60)), QColor(Qt::white));
    }

    void buttonStyleLooks()
    {
        // The radius is the caller's and the other values are fixed. pressFeedback() derives its
        // pixel values from this shade and scale, so a change here means working them out again
        // there.
        const auto press = PressFeedbackButtonStyle::lookFor(8);
        QCOMPARE(press.cornerRadius, 8.0);
        QCOMPARE(press.shadeOpacity, 0.16);
        QCOMPARE(press.scale, 0.985);
        QCOMPARE(press.labelOpacity, 1.0);
        QCOMPARE(press.durationMs, 80);
        const auto sidebar = SidebarButtonStyle::look();
        QCOMPARE(sidebar.cornerRadius, 12.0);
        QCOMPARE(sidebar.shadeOpacity, 0.1);
        // The sidebar style dims its label when pressed and keeps its size, while the other style
        // shrinks the button and leaves the label at full strength.
        QCOMPARE(sidebar.labelOpacity, 0.62);
        QCOMPARE(sidebar.scale, 1.0);
        QCOMPARE(sidebar.durationMs, 100);
    }
};

QTEST_MAIN(TestShellTheme)
#include "tst_shell_theme.moc"
