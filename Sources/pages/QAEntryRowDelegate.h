#pragma once

#include <QModelIndex>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QAbstractItemView;

// Draws one Q&A entry as a white rounded card: the question (or
// "未填写问题"), the answer in at most two lines, and the borderless buttons
// "编辑" and "删除" at its top trailing corner. A click on a drawn button
// reports the row; the rest of the card behaves like any list row.
class QAEntryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Button { edit, remove };

    // Where the parts of a row lie inside its item rectangle.
    struct Geometry
    {
        QRect card;
        QRect text; // the question and answer column
        QRect edit;
        QRect remove;
    };

    static constexpr int rowSpacing = 8;
    static constexpr int padding = 12;
    static constexpr int columnSpacing = 10;
    static constexpr int textSpacing = 5;
    static constexpr int cardRadius = 10;
    static constexpr int answerLineLimit = 2;

    explicit QAEntryRowDelegate(QAbstractItemView *view);

    // `last`: the last row has no spacing below its card.
    static Geometry geometry(const QRect &itemRect, bool last);
    // The drawn button at `pos`, if any.
    static std::optional<Button> buttonAt(const Geometry &geometry, const QPoint &pos);
    static QFont questionFont();
    static QFont answerFont();
    static QFont buttonFont();

    // Rows whose buttons are real widgets laid over the card: the drawn ones are skipped.
    void setCoveredRow(std::function<bool(const QModelIndex &)> covered) { m_covered = std::move(covered); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void buttonClicked(const QModelIndex &index, QAEntryRowDelegate::Button button);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool isLast(const QModelIndex &index) const;

    QAbstractItemView *m_view;
    std::function<bool(const QModelIndex &)> m_covered;
    // The drawn button a mouse press went down on, until its release.
    QPersistentModelIndex m_pressedIndex;
    Button m_pressedButton = Button::edit;
};
