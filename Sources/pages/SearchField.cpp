/*
 * Draws a translucent rounded box around a frameless line edit and reports what the user does to
 * it. Typing goes out through textEdited and a click on the cross through clearRequested; the
 * owner answers by calling setText. Both typing and setText end in updateClearButton, which keeps
 * the cross in step with the text.
 */
#include "SearchField.h"

#include "PressShade.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {

// The clear button: the filled cross in muted ink.
class ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("清除搜索"));
        setToolTip(QStringLiteral("清除搜索"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
        m_press = new PressShade(this, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The cross and the focus ring are painted between begin and end, so both calls must stay
        // around them, on the same painter and rectangle.
        m_press->begin(&painter, rect());
        const int side = SymbolIcon::pixelSizeForPointSize(14);
        SymbolIcon::paint(&painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                          QStringLiteral("xmark.circle.fill"), Theme::mutedInk());
        if (hasFocus()) {
            painter.setPen(QPen(Theme::mint(), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        }
        m_press->end(&painter, rect());
    }

private:
    PressShade *m_press;
};

} // namespace

SearchField::SearchField(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(48);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);

    auto *magnifier = new QLabel(this);
    magnifier->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), Theme::mutedInk(),
                                            SymbolIcon::pixelSizeForPointSize(17), devicePixelRatioF()));
    layout->addWidget(magnifier);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("搜索剪贴板内容"));
    m_edit->setAccessibleName(QStringLiteral("搜索剪贴板内容"));
    m_edit->setFont(Theme::font(14));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    layout->addWidget(m_edit, 1);

    m_clear = new ClearButton(this);
    layout->addWidget(m_clear);
    // The field starts empty, so this hides the cross until there is text.
    updateClearButton();

    // QLineEdit emits textEdited for user edits only, not for setText, so text set by the owner is
    // not reported back as typing.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        updateClearButton();
        Q_EMIT textEdited(text);
    });
    // The click leaves the text as it is: the field empties only when the owner responds with
    // setText.
    connect(m_clear, &QAbstractButton::clicked, this, &SearchField::clearRequested);
}

void SearchField::setText(const QString &text)
{
    // QLineEdit::setText puts the cursor at the end, so an owner that passes typed text straight
    // back would disturb typing in the middle.
    if (m_edit->text() != text)
        m_edit->setText(text);
    updateClearButton();
}

void SearchField::updateClearButton()
{
    const bool shown = !m_edit->text().isEmpty();
    // Focus moves before the button hides; otherwise Qt would hand it to the next widget in the
    // tab order, and the user could not go on typing.
    if (!shown && m_clear->hasFocus())
        m_edit->setFocus();
    m_clear->setVisible(shown);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.76f));
    QColor stroke = Theme::mint();
    stroke.setAlphaF(0.22f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
}
