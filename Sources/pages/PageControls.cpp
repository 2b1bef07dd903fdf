#include "PageControls.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

QPushButton *make(const QString &caption, const QFont &font, const QString &styleSheet, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(styleSheet);
    return button;
}

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

namespace PageControls {

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *symbol(const QString &name, const QColor &colour, qreal pointSize, QWidget *parent)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(SymbolIcon::pixmap(name, colour, SymbolIcon::pixelSizeForPointSize(pointSize),
                                          parent ? parent->devicePixelRatioF() : 1.0));
    return picture;
}

QPushButton *prominent(const QString &caption, QWidget *parent)
{
    const QColor mint = Theme::mint();
    return make(caption, Theme::font(13, QFont::Medium),
                QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                               " padding: 4px 12px; min-height: 20px; }"
                               "QPushButton:pressed { background: %2; }"
                               "QPushButton:focus { border: 2px solid %3; padding: 2px 10px; }")
                    .arg(rgba(mint), rgba(mint.darker(115)), rgba(Theme::ink())),
                parent);
}

QPushButton *bordered(const QString &caption, QWidget *parent)
{
    return make(caption, Theme::font(13),
                QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid rgba(0,0,0,0.18);"
                               " border-radius: 6px; padding: 4px 12px; min-height: 20px; }"
                               "QPushButton:pressed { background: rgba(0,0,0,0.08); }"
                               "QPushButton:focus { border: 2px solid %2; padding: 3px 11px; }")
                    .arg(rgba(Theme::ink()), rgba(Theme::mint())),
                parent);
}

QPushButton *borderless(const QString &caption, const QColor &colour, const QFont &font, QWidget *parent)
{
    return make(caption, font,
                QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 2px 4px; }"
                               "QPushButton:pressed { color: %2; }"
                               "QPushButton:focus { border: 1px solid %1; border-radius: 4px; padding: 1px 3px; }")
                    .arg(rgba(colour), rgba(colour.darker(130))),
                parent);
}

void tintSlider(QSlider *slider, const QColor &tint)
{
    slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: rgba(0,0,0,0.12); border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: white; border: 1px solid rgba(0,0,0,0.25);"
                       " width: 12px; height: 12px; margin: -5px 0; border-radius: 7px; }"
                       "QSlider::handle:horizontal:focus { border: 2px solid %1; }")
            .arg(rgba(tint)));
}

} // namespace PageControls
