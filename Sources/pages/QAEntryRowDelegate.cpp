/*
 * Lays out, measures, paints and hit-tests one row of the list. The row's height, its drawing and
 * its clicks all start from geometry(), so a click lands on what was drawn. A click spans two
 * events: the press is remembered with its row and button, and the release emits buttonClicked
 * only if it matches.
 */
#include "QAEntryRowDelegate.h"

#include "QAEntryListModel.h"
#include "TextLines.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// These captions are both measured and drawn. QAEntryListView gives its real buttons the same
// words and places them in the rectangles computed here, so a change of wording has to be made in
// both places.
const QString editCaption = QStringLiteral("编辑");
const QString removeCaption = QStringLiteral("删除");

} // namespace

QAEntryRowDelegate::QAEntryRowDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) {}

QFont QAEntryRowDelegate::questionFont()
{
    return Theme::font(14, QFont::DemiBold);
}

QFont QAEntryRowDelegate::answerFont()
{
    return Theme::font(13);
}

QFont QAEntryRowDelegate::buttonFont()
{
    return Theme::font(13);
}

QAEntryRowDelegate::Geometry QAEntryRowDelegate::geometry(const QRect &itemRect, bool last)
{
    Geometry g;
    // The item rectangle includes the gap to the next row; the card leaves it out, except in the
    // last row, which has none.
    g.card = itemRect.adjusted(0, 0, 0, last ? 0 : -rowSpacing);
    const QRect inner = g.card.adjusted(padding, padding, -padding, -padding);
    const QSize removeSize = TintedButton::sizeFor(TintedButton::Kind::borderless, removeCaption, buttonFont());
    const QSize editSize = TintedButton::sizeFor(TintedButton::Kind::borderless, editCaption, buttonFont());
    // QRect::right() is the last pixel inside, hence the + 1. In an item 480 wide at x 0,
    // inner.right() is 467; a button 40 wide starts at 428 and ends at 467. An equally wide edit
    // button then starts at 378, and the text ends at 367, which leaves 10 free pixels between
    // neighbours.
    g.remove = QRect(QPoint(inner.right() + 1 - removeSize.width(), inner.top()), removeSize);
    g.edit = QRect(QPoint(g.remove.left() - columnSpacing - editSize.width(), inner.top()), editSize);
    g.text = QRect(inner.topLeft(), QPoint(g.edit.left() - columnSpacing - 1, inner.bottom()));
    return g;
}

std::optional<QAEntryRowDelegate::Button> QAEntryRowDelegate::buttonAt(const Geometry &g, const QPoint &pos)
{
    // The gap between the two buttons hits neither and counts as plain card.
    if (g.edit.contains(pos))
        return Button::edit;
    if (g.remove.contains(pos))
        return Button::remove;
    return std::nullopt;
}

bool QAEntryRowDelegate::isLast(const QModelIndex &index) const
{
    return index.row() == index.model()->rowCount() - 1;
}

QSize QAEntryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Rows take the list's whole width; their height follows the wrapped text.
    const int width = m_view->viewport()->width();
    // The height of 1000 is arbitrary: only the text width and the button height are used below,
    // and neither depends on it.
    const Geometry g = geometry(QRect(0, 0, width, 1000), isLast(index));
    const QStringList question = TextLines::wrap(index.data(Qt::DisplayRole).toString(), questionFont(), g.text.width(), INT_MAX);
    const QStringList answer = TextLines::wrap(index.data(QAEntryListModel::AnswerRole).toString(), answerFont(), g.text.width(),
                                     answerLineLimit);
    int textHeight = TextLines::height(question, questionFont());
    if (!answer.isEmpty())
        textHeight += textSpacing + TextLines::height(answer, answerFont());
    // The card never gets lower than its buttons need. With a question 20 high and an answer 32
    // high, the text takes 20 + 5 + 32 = 57, the card 81 and the row 89, or 81 if it is the last.
    const int cardHeight = 2 * padding + qMax(textHeight, g.edit.height());
    return {width, cardHeight + (isLast(index) ? 0 : rowSpacing)};
}

void QAEntryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Geometry g = geometry(option.rect, isLast(index));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(g.card), cardRadius, cardRadius);
    painter->fillPath(card, Qt::white);
    // The keyboard's place in the list, while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus) && m_view->hasFocus()) {
        QColor ring = Theme::mint();
        ring.setAlphaF(0.7f);
        painter->setPen(QPen(ring, 1.5));
        painter->drawPath(card);
    }

    painter->setPen(Theme::primaryText());
    // Text, fonts, width and line limits must match those in sizeHint, or the text no longer fits
    // the height the row was given.
    const QStringList question = TextLines::wrap(index.data(Qt::DisplayRole).toString(), questionFont(), g.text.width(), INT_MAX);
    TextLines::draw(painter, question, questionFont(), g.text);
    const QStringList answer = TextLines::wrap(index.data(QAEntryListModel::AnswerRole).toString(), answerFont(), g.text.width(),
                                     answerLineLimit);
    if (!answer.isEmpty()) {
        painter->setPen(Theme::mutedInk());
        TextLines::draw(painter, answer, answerFont(),
                  g.text.adjusted(0, TextLines::height(question, questionFont()) + textSpacing, 0, 0));
    }

    // With no predicate set, every row draws its captions; calling an empty std::function would
    // throw, so that is tested first.
    if (!m_covered || !m_covered(index)) {
        painter->setFont(buttonFont());
        painter->setPen(Theme::mint());
        painter->drawText(g.edit, Qt::AlignCenter | Qt::TextSingleLine, editCaption);
        painter->setPen(TintedButton::destructiveRed());
        painter->drawText(g.remove, Qt::AlignCenter | Qt::TextSingleLine, removeCaption);
    }
    painter->restore();
}

bool QAEntryRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    // The mouse position and option.rect are both in viewport coordinates, so they compare
    // directly.
    const std::optional<Button> hit = buttonAt(geometry(option.rect, isLast(index)), mouse->position().toPoint());

    if (type != QEvent::MouseButtonRelease) {
        // A press on a button is the button's, not the row's.
        if (!hit)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        // Returning true below keeps the base class from handling the press as well.
        m_pressedIndex = index;
        m_pressedButton = *hit;
        return true;
    }
    // Pressing "编辑" and letting go over "删除", or over another row, does nothing. The persistent
    // index follows its row if others come or go in between, and turns invalid if the row itself
    // is removed.
    const bool wasPressed = m_pressedIndex.isValid() && m_pressedIndex == index && hit && *hit == m_pressedButton;
    // Forgotten before the signal goes out, whether or not the release matched, so one press gives
    // at most one click.
    m_pressedIndex = QPersistentModelIndex();
    if (!wasPressed)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A slot may remove the row, so index is not used after this.
    Q_EMIT buttonClicked(index, *hit);
    return true;
}
