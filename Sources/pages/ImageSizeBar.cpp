/*
 * Lets the user choose an image scale and shows it as a percentage. Slider moves, the reset button
 * and calls from outside all pass through setScale(), which bounds the value, brings slider and
 * label in line and announces a real change. m_scale holds the exact factor, while the slider
 * holds it rounded to thousandths.
 */
#include "ImageSizeBar.h"

#include "ImagePreviewSheet.h"
#include "PageControls.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace {
// The slider counts thousandths, which is continuous enough for a drag.
constexpr int steps = 1000;

// 150 wide where the page has the room; on the 360-point page the bar's
// natural width exceeds the space between the margins, so the slider is
// what gives way.
class SizeSlider : public QSlider
{
public:
    explicit SizeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
    {
        // Preferred lets a tight layout shrink the slider from its hint of 150 down to the minimum
        // hint of 60.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(150);
    }
    QSize sizeHint() const override { return {150, QSlider::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {60, QSlider::minimumSizeHint().height()}; }
};
} // namespace

ImageSizeBar::ImageSizeBar(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 8, 22, 8);
    layout->setSpacing(10);

    layout->addWidget(PageControls::symbol(QStringLiteral("photo.on.rectangle"), Theme::mint(), 13, this));

    layout->addWidget(PageControls::label(QStringLiteral("图片大小"), Theme::font(12, QFont::DemiBold), Theme::ink(), this));

    m_slider = new SizeSlider(this);
    // The range is 700 to 2200; an arrow key moves by 10, which is 1 %, and a page step by 100,
    // which is 10 %.
    m_slider->setRange(int(minimumScale * steps), int(maximumScale * steps));
    m_slider->setSingleStep(steps / 100);
    m_slider->setPageStep(steps / 10);
    m_slider->setValue(steps);
    m_slider->setAccessibleName(QStringLiteral("图片大小"));
    PageControls::tintSlider(m_slider, Theme::mint());
    layout->addWidget(m_slider);

    m_percent = PageControls::label(ImagePreviewSheet::percentText(1.0), Theme::font(12, QFont::DemiBold),
                                    Theme::mutedInk(), this);
    m_percent->setFixedWidth(42);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_percent);

    m_reset = new TintedButton(QStringLiteral("重置"), TintedButton::Kind::borderless, this);
    m_reset->setFont(Theme::font(11, QFont::Medium));
    layout->addWidget(m_reset);

    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setScale(double(value) / steps); });
    connect(m_reset, &QPushButton::clicked, this, [this] { setScale(1.0); });
}

void ImageSizeBar::setScale(double scale)
{
    scale = qBound(minimumScale, scale, maximumScale);
    // Compared after bounding, so asking for 3.0 while at 2.2 announces nothing.
    const bool changed = scale != m_scale;
    m_scale = scale;
    const int value = int(std::lround(scale * steps));
    if (m_slider->value() != value) {
        // Without the block the slider would call back with its rounded value: 1.23456 puts it at
        // 1235, and m_scale would end as 1.235.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(value);
    }
    m_percent->setText(ImagePreviewSheet::percentText(scale));
    // Sent last, so a listener that reads the scale, slider or label finds the new state.
    if (changed)
        Q_EMIT scaleChanged(scale);
}

void ImageSizeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), 12, 12);
    QColor ground = Theme::mintSoft();
    ground.setAlphaF(0.55f);
    painter.fillPath(shape, ground);
}
