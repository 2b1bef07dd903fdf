#pragma once

#include "AppEnvironment.h"

#include <QWidget>

class QLabel;

// The calculator page: the store's display and expression over the keypad.
class CalculatorPage : public QWidget
{
    Q_OBJECT
public:
    explicit CalculatorPage(const AppEnvironment &env, QWidget *parent = nullptr);

    // The keypad, row by row, as the store takes the keys.
    static QList<QStringList> keypad();

private:
    void refresh();

    AppEnvironment m_env;
    QLabel *m_expression;
    QLabel *m_display;
};
