#pragma once

#include "AppEnvironment.h"

#include <QWidget>

class CalculatorKey;
class ElidedLabel;
class QLabel;
class QVBoxLayout;
class TintedButton;

// The calculator page: the face of the store's calculator. It shows the
// expression line, the value and the history, sends each keypad key's text
// to the store, and empties the history on "清空". Typed keys reach the
// store through its key monitor, not through this page.
class CalculatorPage : public QWidget
{
    Q_OBJECT
public:
    explicit CalculatorPage(const AppEnvironment &env, QWidget *parent = nullptr);

    // The keypad, row by row, as the store takes the keys.
    static QList<QStringList> keypad();

    CalculatorKey *key(const QString &text) const;
    QList<CalculatorKey *> keys() const { return m_keys; }
    ElidedLabel *expressionLine() const { return m_expression; }
    ElidedLabel *valueLine() const { return m_display; }
    TintedButton *clearHistoryButton() const { return m_clear; }
    // The history lines as shown, newest first.
    QStringList shownHistory() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDisplay();
    QWidget *buildHistory();
    void showDisplay();
    void showHistory();

    AppEnvironment m_env;
    QList<CalculatorKey *> m_keys;
    ElidedLabel *m_expression;
    ElidedLabel *m_display;
    TintedButton *m_clear;
    QWidget *m_historyLines;
    QVBoxLayout *m_historyLayout;
    QList<QLabel *> m_historyLabels;
};
