/*
 * Connects a display, a keypad and a history list to the calculator in the store. A key click
 * sends the key's text to the store, and the store's change signals call showDisplay() and
 * showHistory(), which read the current values back. The page does no arithmetic and keeps no copy
 * of the result outside its labels. The constructor builds the widgets before it connects the
 * signals and fills them once, since those two methods use the labels without checks.
 */
#include "CalculatorPage.h"

#include "CalculatorKey.h"
#include "ClipboardStore.h"
#include "ElidedLabel.h"
#include "RoundedBox.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// The platform's green, as a thin outline.
QColor systemGreen(qreal opacity)
{
    return QColor::fromRgbF(0.20f, 0.78f, 0.35f, float(opacity));
}
} // namespace

// These texts are both the key captions and the input sent to the store, so changing a caption
// changes the input too. CalculatorKey::roleOf() also matches on them to choose the colours.
QList<QStringList> CalculatorPage::keypad()
{
    return {
        {QStringLiteral("AC"), QStringLiteral("⌫"), QStringLiteral("%"), QStringLiteral("÷")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("×")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("−")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("+")},
        {QStringLiteral("±"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("=")},
    };
}

CalculatorPage::CalculatorPage(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    // The page itself holds the focus while shown (see showEvent).
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("计算机"), this);
    title->setFont(Theme::font(19, QFont::Medium));
    setTextColour(title, Theme::ink());
    layout->addWidget(title);

    layout->addWidget(buildDisplay());

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    const QList<QStringList> rows = keypad();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString text = rows[r][c];
            auto *key = new CalculatorKey(text, this);
            // text is captured by value, as the loop's variable is gone by the time the key is
            // clicked.
            connect(key, &QAbstractButton::clicked, this, [this, text] { m_env.store->calculatorInput(text); });
            grid->addWidget(key, r, c);
            m_keys.append(key);
        }
    }
    // Equal stretch gives the four columns the same share of the width whatever their captions.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);

    auto *header = new QHBoxLayout;
    auto *historyTitle = new QLabel(QStringLiteral("计算机历史记录"), this);
    historyTitle->setFont(Theme::font(15, QFont::Medium));
    header->addWidget(historyTitle);
    header->addStretch(1);
    m_clear = new TintedButton(QStringLiteral("清空"), TintedButton::Kind::borderless, this);
    m_clear->setFont(Theme::font(11));
    header->addWidget(m_clear);
    layout->addLayout(header);
    // The history is the store's; emptying it leaves the calculation alone.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_env.store->setCalculatorHistory({}); });

    layout->addWidget(buildHistory(), 1);

    // Expression and value share one slot, which reads both again, so either signal brings the two
    // lines up to date.
    connect(m_env.store, &ClipboardStore::calculatorDisplayChanged, this, &CalculatorPage::showDisplay);
    connect(m_env.store, &ClipboardStore::calculatorExpressionChanged, this, &CalculatorPage::showDisplay);
    connect(m_env.store, &ClipboardStore::calculatorHistoryChanged, this, &CalculatorPage::showHistory);
    // The signals report only later changes, so what the store already holds is shown here once.
    showDisplay();
    showHistory();
}

void CalculatorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typed keys belong to the calculator; left on "清空" (the window's first
    // stop once the old page went), a stray Space would empty the history
    // unseen. Focus the user put elsewhere stays; Tab still reaches "清空".
    QWidget *focused = window()->focusWidget();
    // focusWidget() is null when no widget in the window has been given the focus; that case is
    // treated like the focus resting on the clear button.
    if (!focused || focused == m_clear)
        setFocus(Qt::OtherFocusReason);
}

QWidget *CalculatorPage::buildDisplay()
{
    auto *box = new RoundedBox(Qt::white, 11, this);
    box->setOutline(systemGreen(0.18));
    // The lines take 15 + 2 + 42 = 59 of the 66, and the two stretches share the other 7.
    box->setFixedHeight(66);
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(14, 0, 14, 0);
    lines->setSpacing(2);
    lines->addStretch(1);
    m_expression = new ElidedLabel(box);
    m_expression->setFont(Theme::font(11));
    // Lines as tall as the digits need, not the CJK font's full line, so the pair sits centred.
    m_expression->setFixedHeight(15);
    m_expression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_expression->setAccessibleDescription(QStringLiteral("算式"));
    setTextColour(m_expression, Theme::mutedInk());
    lines->addWidget(m_expression);
    m_display = new ElidedLabel(box);
    m_display->setFont(Theme::font(34));
    m_display->setFixedHeight(42);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setAccessibleDescription(QStringLiteral("结果"));
    setTextColour(m_display, Theme::ink());
    lines->addWidget(m_display);
    lines->addStretch(1);
    return box;
}

QWidget *CalculatorPage::buildHistory()
{
    auto *box = new RoundedBox(Qt::white, 10, this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so long lines wrap to it; with the horizontal
    // bar off, wider content could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAccessibleName(QStringLiteral("计算机历史记录"));
    m_historyLines = new QWidget(scroll);
    m_historyLines->setAutoFillBackground(false);
    m_historyLayout = new QVBoxLayout(m_historyLines);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyLayout->setSpacing(7);
    // This stretch stays the last item and keeps a short history at the top.
    m_historyLayout->addStretch(1);
    scroll->setWidget(m_historyLines);
    m_historyLines->setAutoFillBackground(false); // setWidget turned it on
    boxLayout->addWidget(scroll);
    return box;
}

// Matches the exact caption, and returns null for a text that is on no key.
CalculatorKey *CalculatorPage::key(const QString &text) const
{
    for (CalculatorKey *k : m_keys) {
        if (k->text() == text)
            return k;
    }
    return nullptr;
}

// Read from the labels and not from the store, so it tells what the page really shows.
QStringList CalculatorPage::shownHistory() const
{
    QStringList out;
    for (const QLabel *line : m_historyLabels)
        out << line->text();
    return out;
}

void CalculatorPage::showDisplay()
{
    m_expression->setText(m_env.store->calculatorExpression());
    m_display->setText(m_env.store->calculatorDisplay());
}

void CalculatorPage::showHistory()
{
    // At most 30 lines: one label each, reused.
    const QStringList &history = m_env.store->calculatorHistory();
    // Deleting a label also takes it out of the layout, so list and layout stay in step.
    while (m_historyLabels.size() > history.size())
        delete m_historyLabels.takeLast();
    while (m_historyLabels.size() < history.size()) {
        auto *line = new QLabel(m_historyLines);
        line->setFont(Theme::font(11));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        setTextColour(line, Theme::mutedInk());
        // Inserted at the label count, which is the stretch's position: with 2 labels the stretch
        // is item 2, the new label takes that place and the stretch moves to 3.
        m_historyLayout->insertWidget(int(m_historyLabels.size()), line);
        m_historyLabels.append(line);
    }
    // Both lists now have the same length. Each label gets its text again, as a new entry at the
    // front shifts all the others.
    for (qsizetype i = 0; i < history.size(); ++i)
        m_historyLabels[i]->setText(history.at(i));
}
