#pragma once

#include <QWidget>

class QHBoxLayout;
class QLineEdit;

// The rounded input box around every text entry of the sign-in screen: a
// muted symbol at the leading edge, then the entry (and, for passwords, the
// eye), 46 high.
class AuthInputShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 46;
    static constexpr int cornerRadius = 11;
    static constexpr int padding = 14;
    static constexpr int symbolFrame = 18;
    static constexpr int symbolGap = 12;

    AuthInputShell(const QString &symbol, int width, QWidget *parent = nullptr);

    // Where the subclass puts its entry and buttons.
    QHBoxLayout *contentLayout() const { return m_layout; }
    // A borderless line edit in the entry style: 14 point, main text colour,
    // the placeholder in the placeholder colour, no validator or mask.
    static QLineEdit *makeEntry(const QString &placeholder, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QHBoxLayout *m_layout;
};
