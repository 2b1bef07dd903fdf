/*
 * Shows one image file in a dialog at a chosen zoom. The slider, the reset button, resizing and
 * showing all lead to evaluate(), which looks at the file again, sizes the canvas and, once the
 * sheet is visible, asks the loader for the picture in several sizes. The result arrives later in
 * a callback that fills m_levels, which the canvas reads through a pointer when it paints. The
 * three key strings decide whether a decode is needed, already running or known to fail, so
 * zooming reuses the picture at hand.
 */
#include "ImagePreviewSheet.h"

#include "EntryImageLoader.h"
#include "PageControls.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The canvas adds this on both sides and imageDrawSize() takes the same amount off the area. The
// two must agree, or an image at zoom 1 would no longer fit the area exactly in its tighter
// direction.
constexpr int padding = 24;
}

// The picture at its drawn size inside the 24-point padding, drawn from the
// smallest of its halvings that is still at least that large.
class ImagePreviewSheet::Canvas : public QWidget
{
public:
    Canvas(const QList<QImage> *levels, QWidget *parent) : QWidget(parent), m_levels(levels)
    {
        setAccessibleName(QStringLiteral("图片"));
    }
    // The draw size stays fractional for painting, while the widget itself gets the rounded size
    // with the padding. The scroll area takes its range from that fixed size.
    void setDrawSize(const QSizeF &size)
    {
        m_size = size;
        setFixedSize(QSizeF(size.width() + 2 * padding, size.height() + 2 * padding).toSize());
        update();
    }
    QSizeF drawSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_levels->isEmpty())
            return;
        const QSizeF pixels = m_size * devicePixelRatioF();
        const QImage *source = &m_levels->first();
        // The levels run from largest to smallest, so the last match is the smallest one that
        // suffices. For 700 pixels of width, levels of 1600, 800 and 400 give the 800 one, if its
        // height suffices too. When none is large enough the first stays chosen and is scaled up.
        for (const QImage &level : *m_levels) {
            if (level.width() >= pixels.width() && level.height() >= pixels.height())
                source = &level;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(padding, padding), m_size), *source);
    }

private:
    const QList<QImage> *m_levels;
    QSizeF m_size;
};

QString ImagePreviewSheet::percentText(double zoom)
{
    // A hair above the cut, so 2.3 (229.999... x 100 in binary) reads 230.
    return QString::number(qint64(std::floor(zoom * 100 + 1e-6))) + QLatin1Char('%');
}

// The smaller of the two ratios makes the whole image fit at zoom 1. For an area of 760 x 500 and
// an image of 1424 x 452, the room is 712 x 452, the ratios are 0.5 and 1, and zoom 2 gives 1424 x
// 452. The fit is not capped at 1, so a small image is enlarged. The floors avoid a division by
// zero and an empty result.
QSizeF ImagePreviewSheet::imageDrawSize(const QSizeF &area, const QSizeF &imageSize, double zoom)
{
    const double aw = qMax(area.width() - 2 * padding, 1.0);
    const double ah = qMax(area.height() - 2 * padding, 1.0);
    const double fit = qMin(aw / qMax(imageSize.width(), 1.0), ah / qMax(imageSize.height(), 1.0));
    return {qMax(imageSize.width() * fit * zoom, 1.0), qMax(imageSize.height() * fit * zoom, 1.0)};
}

ImagePreviewSheet::ImagePreviewSheet(const QString &path, EntryImageLoader::ReadFile read, QWidget *parent)
    : QDialog(parent), m_path(path),
      // The picture is the sheet's own: the loader keeps nothing of it.
      m_loader(std::make_unique<EntryImageLoader>(std::move(read), 0))
{
    setWindowTitle(QStringLiteral("图片预览"));
    setFixedSize(760, 620);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::canvas());
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto mutedLabel = [this](const QString &text) {
        return PageControls::label(text, Theme::font(13), Theme::mutedInk(), this);
    };
    auto symbol = [this](const QString &name, const QString &label) {
        QLabel *picture = PageControls::symbol(name, Theme::mutedInk(), 13, this);
        picture->setAccessibleName(label);
        return picture;
    };

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 18, 14);
    header->setSpacing(8);
    header->addWidget(PageControls::label(QStringLiteral("图片预览"), Theme::font(17, QFont::Bold), Theme::ink(), this));
    header->addStretch(1);
    m_percent = mutedLabel(percentText(1.0));
    header->addWidget(m_percent);
    m_done = new TintedButton(QStringLiteral("完成"), TintedButton::Kind::borderedProminent, this);
    header->addWidget(m_done);
    layout->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.12); border: none;"));
    layout->addWidget(divider);

    m_area = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_area);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setAccessibleName(QStringLiteral("图片预览"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The canvas keeps the address of m_levels, so a new list assigned to that member shows after
    // a plain update().
    m_canvas = new Canvas(&m_levels, m_scroll);
    m_scroll->setWidget(m_canvas);
    // This has to follow setWidget(), which turns the background fill of its widget on.
    m_canvas->setAutoFillBackground(false); // the sheet's own ground shows around the image
    m_area->addWidget(m_scroll);
    // Added second, so it has the index 1 that showUnreadable() selects.
    auto *unreadable = mutedLabel(QStringLiteral("图片无法读取"));
    unreadable->setAlignment(Qt::AlignCenter);
    m_area->addWidget(unreadable);
    layout->addWidget(m_area, 1);

    auto *zoomBar = new QHBoxLayout;
    zoomBar->setContentsMargins(18, 14, 18, 14);
    zoomBar->setSpacing(12);
    zoomBar->addWidget(symbol(QStringLiteral("minus.magnifyingglass"), QStringLiteral("缩小")));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(5, 40); // tenths: 0.5 to 4.0
    m_slider->setSingleStep(1);
    m_slider->setPageStep(5);
    m_slider->setValue(10);
    m_slider->setAccessibleName(QStringLiteral("缩放"));
    zoomBar->addWidget(m_slider, 1);
    zoomBar->addWidget(symbol(QStringLiteral("plus.magnifyingglass"), QStringLiteral("放大")));
    m_reset = new TintedButton(QStringLiteral("重置"), TintedButton::Kind::borderless, this);
    zoomBar->addWidget(m_reset);
    layout->addLayout(zoomBar);

    // Connected after the slider got its starting value, so that value does not run setZoom() on a
    // half-built sheet.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_slider, &QSlider::valueChanged, this, [this](int tenths) { setZoom(tenths / 10.0); });
    connect(m_reset, &QPushButton::clicked, this, [this] { setZoom(1.0); });
    // The sheet is not visible yet, so this settles the label, the page and a first canvas size;
    // the decode waits for showEvent().
    evaluate();
}

ImagePreviewSheet::~ImagePreviewSheet() = default;

// Moving the slider sends valueChanged, which enters this method again with the slider's tenth.
// That inner call finds the slider in place and goes no deeper. For a zoom of 9 the bound gives
// 4.0, the slider moves to 40, and the inner call arrives with 4.0.
void ImagePreviewSheet::setZoom(double zoom)
{
    m_zoom = qBound(minimumZoom, zoom, maximumZoom);
    const int tenths = int(std::lround(m_zoom * 10));
    if (m_slider->value() != tenths)
        m_slider->setValue(tenths);
    evaluate();
}

bool ImagePreviewSheet::showsImage() const
{
    return m_area->currentWidget() == m_scroll;
}

bool ImagePreviewSheet::showsPicture() const
{
    return showsImage() && !m_levels.isEmpty();
}

QSizeF ImagePreviewSheet::drawnImageSize() const
{
    return showsImage() ? m_canvas->drawSize() : QSizeF();
}

QSize ImagePreviewSheet::pictureSize() const
{
    return m_levels.isEmpty() ? QSize() : m_levels.first().size();
}

qint64 ImagePreviewSheet::pictureBytes() const
{
    qint64 bytes = 0;
    for (const QImage &level : m_levels)
        bytes += level.sizeInBytes();
    return bytes;
}

// The levels and their key are left alone, so a file that becomes readable again with the same
// stamp and box shows its picture without a new decode.
void ImagePreviewSheet::showUnreadable()
{
    m_area->setCurrentIndex(1);
}

void ImagePreviewSheet::evaluate()
{
    m_percent->setText(percentText(m_zoom));
    const QString stamp = EntryImageLoader::fileStamp(m_path);
    const std::optional<QSize> size = m_loader->imageSize(m_path);
    // A file whose header reads but whose pixels do not is unreadable too.
    if (!size || stamp == m_undecodable) {
        showUnreadable();
        return;
    }
    const QSizeF area(m_area->size());
    // Brings the image page back after an earlier failure, for a file that has since become
    // readable.
    m_area->setCurrentWidget(m_scroll);
    m_canvas->setDrawSize(imageDrawSize(area, QSizeF(*size), m_zoom));
    if (!isVisible())
        return; // the area has its size once shown

    // One picture for every zoom: as large as the largest zoom draws it.
    const qreal dpr = devicePixelRatioF();
    // For the 1424 x 452 image in a 760 x 500 area, zoom 4 draws 2848 x 904, which is a box of
    // 5696 x 1808 at a pixel ratio of 2. The smallest zoom needs 712 x 226 there.
    const QSize box = (imageDrawSize(area, QSizeF(*size), maximumZoom) * dpr).toSize().expandedTo(QSize(1, 1));
    const QSize smallest = (imageDrawSize(area, QSizeF(*size), minimumZoom) * dpr).toSize();
    // The zoom is not part of the key, so slider steps stop at the next check. A new file stamp,
    // area or pixel ratio that changes the box or stamp leads to a fresh decode.
    const QString key = stamp + QLatin1Char('|') + QString::number(box.width()) + QLatin1Char('x')
        + QString::number(box.height());
    if (key == m_pictureKey || key == m_requestedKey)
        return;
    // Set before the call, because the callback accepts a result only while its key is still the
    // requested one.
    m_requestedKey = key;
    m_loader->decodeLevels(m_path, box, smallest, [this, stamp, key](const QList<QImage> &levels) {
        if (key != m_requestedKey)
            return; // a newer one is on its way
        m_requestedKey.clear();
        if (levels.isEmpty()) {
            // Remembering the stamp rather than the path stops evaluate() from decoding the same
            // bad content again, yet gives a file with another stamp its own try.
            m_undecodable = stamp;
            m_levels.clear();
            m_pictureKey.clear();
            showUnreadable();
            return;
        }
        m_levels = levels;
        m_pictureKey = key;
        m_canvas->update();
    });
}

void ImagePreviewSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    evaluate();
}

// The widget counts as visible by now, so evaluate() gets past its early return and can start the
// first decode.
void ImagePreviewSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    evaluate();
}
