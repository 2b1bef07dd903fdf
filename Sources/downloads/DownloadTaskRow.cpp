/*
 * Builds one row of the downloads list and redraws it from a task record. The constructor lays out
 * the icon tile, the column of texts with the progress bar, and the buttons, then calls setTask(),
 * which also takes in later versions of the task. setTask() gets the icon and colours from
 * lookFor() and the words from statusText(), and shows or hides widgets by state. Clicks change
 * nothing in the row itself: they call the callbacks given at construction, and the row changes
 * when setTask() runs again.
 */
#include "DownloadTaskRow.h"

#include "LineLimitedLabel.h"
#include "PlainToolTip.h"
#include "PressFeedbackButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor &systemGreen()
{
    static const QColor colour(52, 199, 89);
    return colour;
}

const QColor &systemOrange()
{
    static const QColor colour(255, 149, 0);
    return colour;
}

// A row's texts give way to its buttons: they shorten with "…" rather than
// widen the row, and the whole text stays the tooltip.
LineLimitedLabel *shortenedLabel(int maxLines, Qt::TextElideMode mode, QWidget *parent)
{
    auto *label = new LineLimitedLabel(maxLines, mode, parent);
    // Only the horizontal policy is replaced, so the label keeps its own vertical policy and
    // height-for-width flag.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    return label;
}

// Text and tooltip are set together, so a shortened label cannot keep the tooltip of an earlier
// task version.
void setShortenedText(QLabel *label, const QString &text)
{
    label->setText(text);
    PlainToolTip::set(label, text, Qt::WhiteSpacePre);
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

struct StateLook
{
    QString icon;
    QColor iconColor;
    QColor statusColor;
};

// The switch has no default: a new state needs its own case, or it ends up with an empty icon name
// and invalid colours.
StateLook lookFor(DownloadTaskState state)
{
    switch (state) {
    case DownloadTaskState::Queued:
        return {QStringLiteral("clock"), Theme::mint(), Theme::mutedInk()};
    case DownloadTaskState::Running:
        return {QStringLiteral("arrow.down.circle"), Theme::mint(), Theme::mutedInk()};
    case DownloadTaskState::Finished:
        return {QStringLiteral("checkmark.circle.fill"), systemGreen(), systemGreen()};
    case DownloadTaskState::Failed:
        return {QStringLiteral("exclamationmark.circle.fill"), systemOrange(), systemOrange()};
    case DownloadTaskState::Cancelled:
        return {QStringLiteral("xmark.circle.fill"), Theme::mutedInk(), Theme::mutedInk()};
    }
    return {};
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Icon-only, with the help text as its accessible name.
QPushButton *iconButton(const QString &symbol, const QColor &colour, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(SymbolIcon::icon(symbol, colour));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(26, 26);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 8px; }"
                                         "QPushButton:focus { background: rgba(0, 0, 0, 18); }"));
    PressFeedbackButtonStyle::apply(button, 8);
    return button;
}

} // namespace

DownloadTaskRow::DownloadTaskRow(const DownloadTask &task, std::function<void()> onCancel,
                                 std::function<void()> onOpen, std::function<void()> onRemove, QWidget *parent)
    : DownloadCard(14, QColor::fromRgbF(1, 1, 1, 0.72f), QColor::fromRgbF(0, 0, 0, 0.06f), parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(12);

    m_iconTile = new QLabel(this);
    m_iconTile->setFixedSize(38, 38);
    m_iconTile->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconTile, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_title = shortenedLabel(1, Qt::ElideRight, this);
    m_title->setFont(Theme::font(14, QFont::DemiBold));
    setTextColour(m_title, Theme::ink());
    column->addWidget(m_title);
    // Cut in the middle, so both the start and the end of a long address stay readable.
    m_source = shortenedLabel(1, Qt::ElideMiddle, this);
    m_source->setFont(Theme::font(11));
    setTextColour(m_source, Theme::mutedInk());
    column->addWidget(m_source);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(QStringLiteral("下载进度"));
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: rgba(0, 0, 0, 22); }"
                                             "QProgressBar::chunk { border-radius: 3px; background: %1; }")
                                  .arg(Theme::mint().name()));
    column->addWidget(m_progress);
    m_status = shortenedLabel(2, Qt::ElideRight, this);
    m_status->setFont(Theme::font(11));
    column->addWidget(m_status);
    layout->addLayout(column, 1);
    // The 12-point gap stands in for the flexible space of at least 8.

    m_cancel = iconButton(QStringLiteral("xmark.circle"), Theme::mutedInk(), QStringLiteral("取消下载"), this);
    m_reveal = iconButton(QStringLiteral("folder"), Theme::mint(), QStringLiteral("在文件管理器中显示"), this);
    m_remove = iconButton(QStringLiteral("trash"), Theme::mutedInk(), QStringLiteral("移除记录"), this);
    for (QPushButton *button : {m_cancel, m_reveal, m_remove})
        layout->addWidget(button, 0, Qt::AlignVCenter);
    // The callbacks are copied into the lambdas and called unchecked, so all three must be set: an
    // empty std::function throws std::bad_function_call when called.
    connect(m_cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    connect(m_reveal, &QPushButton::clicked, this, [onOpen] { onOpen(); });
    connect(m_remove, &QPushButton::clicked, this, [onRemove] { onRemove(); });

    // Has to come last, as setTask() writes to the labels, the bar and the buttons created above.
    setTask(task);
}

LineLimitedLabel *DownloadTaskRow::statusLabel() const
{
    return m_status;
}

// Rounds down, so 0.996 gives 99.6 and returns 99, not 100.
int DownloadTaskRow::wholePercent(double progress)
{
    // 0.29 * 100 is 28.999...: a product a rounding error below a whole
    // number counts as that number.
    return int(std::floor(progress * 100.0 + 1e-6));
}

QString DownloadTaskRow::statusText(const DownloadTask &task)
{
    switch (task.state) {
    case DownloadTaskState::Queued:
        return QStringLiteral("排队中");
    // A running task with progress 0 shows its message; any progress above 0 replaces it with the
    // percent, so 0.004 already reads "下载中 0%".
    case DownloadTaskState::Running:
        if (task.progress > 0)
            return QStringLiteral("下载中 %1%").arg(wholePercent(task.progress));
        return task.message;
    default:
        return task.message;
    }
}

void DownloadTaskRow::setTask(const DownloadTask &task)
{
    m_task = task;
    const StateLook look = lookFor(task.state);

    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels, 76 by 76 at a ratio of 2, and tagged with the ratio,
    // so the painting below can keep using 38 by 38 coordinates.
    QPixmap tile(QSize(38, 38) * dpr);
    tile.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, and the corners outside the rounded path must be
    // clear.
    tile.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 38, 38), 10, 10);
        painter.fillPath(path, withAlpha(look.iconColor, 0.12));
        const int glyph = SymbolIcon::pixelSizeForPointSize(19);
        // Dividing by 2.0 keeps a half pixel: a glyph of 25 would start at 6.5, with equal space
        // on both sides.
        painter.drawPixmap(QPointF((38 - glyph) / 2.0, (38 - glyph) / 2.0),
                           SymbolIcon::pixmap(look.icon, look.iconColor, glyph, dpr));
    }
    m_iconTile->setPixmap(tile);

    setShortenedText(m_title, task.title);
    setShortenedText(m_source, task.sourceURL);

    const bool running = task.state == DownloadTaskState::Running;
    m_progress->setVisible(running);
    // Clamped to the bar's range, because QProgressBar ignores a value outside it and would keep
    // the old one. The bar counts thousandths, so 0.4237 becomes 424 while the status text says
    // 42%.
    m_progress->setValue(int(std::lround(std::clamp(task.progress, 0.0, 1.0) * 1000)));
    m_progress->setAccessibleDescription(QStringLiteral("%1%").arg(wholePercent(task.progress)));

    const QString status = statusText(task);
    setShortenedText(m_status, status);
    setTextColour(m_status, look.statusColor);

    // Only a task that has not reached a final state can be cancelled; a hidden button gives its
    // width back to the text column.
    m_cancel->setVisible(task.state == DownloadTaskState::Queued || running);
    // Finished alone is not enough: without an output location there is nothing to reveal.
    m_reveal->setVisible(task.state == DownloadTaskState::Finished && task.outputURL.has_value());
}
