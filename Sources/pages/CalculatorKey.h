#pragma once

#include <QAbstractButton>

class PressShade;

// One key of the calculator's keypad: its text on a rounded face whose
// colours follow the key's role. Keys never take the keyboard focus, so
// typed keys keep reaching the calculator. The key paints its pressed look
// itself, so the page's picture in a page switch shows every key.
class CalculatorKey : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Role { operation, equals, other };

    static constexpr int height = 48;
    static constexpr qreal cornerRadius = 10;

    explicit CalculatorKey(const QString &key, QWidget *parent = nullptr);

    // Decided by the key text alone.
    static Role roleOf(const QString &key);
    static QColor background(Role role);
    static QColor foreground(Role role);
    // What assistive technology calls the key: its text, or a Chinese word for a symbol.
    static QString spokenName(const QString &key);

    Role role() const { return m_role; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The rounded face is the hit area; its cut corners are not.
    bool hitButton(const QPoint &pos) const override;

private:
    Role m_role;
    PressShade *m_press;
};
