/*
 * Makes the small text and rule widgets that the settings sections are built from. A note is a
 * line with wrapping switched on, and a line takes its colour through setColour(), so the colour
 * of both sits in the widget's palette and can be changed later.
 */
#include "SectionText.h"

#include "Theme.h"

#include <QFrame>
#include <QVBoxLayout>

namespace SectionText {

void setColour(QWidget *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *line(const QString &text, qreal pointSize, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Characters such as < and & appear as typed instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(pointSize, weight));
    setColour(label, colour);
    return label;
}

QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *label = line(text, 11, QFont::Normal, Theme::mutedInk(), parent);
    label->setWordWrap(true);
    return label;
}

// The holder's margins make the space: with 3 it asks for 3 + 1 + 3 = 7 in height.
QWidget *divider(int space, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, space, 0, space);
    auto *rule = new QFrame(holder);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.1);"));
    layout->addWidget(rule);
    return holder;
}

} // namespace SectionText
