#include "CalculatorPage.h"

#include "ClipboardStore.h"
#include "Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto *title = new QLabel(QStringLiteral("计算机"), this);
    title->setFont(Theme::font(20, QFont::Bold));
    layout->addWidget(title);

    m_expression = new QLabel(this);
    m_expression->setAlignment(Qt::AlignRight);
    layout->addWidget(m_expression);
    m_display = new QLabel(this);
    m_display->setAlignment(Qt::AlignRight);
    m_display->setFont(Theme::font(34, QFont::DemiBold));
    layout->addWidget(m_display);

    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QList<QStringList> rows = keypad();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString key = rows[r][c];
            auto *button = new QPushButton(key, this);
            button->setFocusPolicy(Qt::NoFocus);
            button->setMinimumHeight(44);
            connect(button, &QPushButton::clicked, this, [this, key] { m_env.store->calculatorInput(key); });
            grid->addWidget(button, r, c);
        }
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(m_env.store, &ClipboardStore::calculatorDisplayChanged, this, &CalculatorPage::refresh);
    connect(m_env.store, &ClipboardStore::calculatorExpressionChanged, this, &CalculatorPage::refresh);
    refresh();
}

void CalculatorPage::refresh()
{
    m_expression->setText(m_env.store->calculatorExpression());
    m_display->setText(m_env.store->calculatorDisplay());
}
