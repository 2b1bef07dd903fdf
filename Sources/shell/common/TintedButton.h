#pragma once

#include <QColor>
#include <QPushButton>

// The text buttons of the pages, drawn the same on every desktop theme:
// - bordered: a white rounded face with a thin outline, the caption in the text colour;
// - borderedProminent: a face filled with the tint, the caption in white;
// - borderless: the caption alone, in the tint (red for a destructive action).
// A disabled button fades; focus reached by the keyboard draws a ring in the tint.
//
// Never a dialog's default button: Return in a dialog's fields must not
// press it. Return, Enter and Space press it while it has the focus.
class TintedButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Kind { bordered, borderedProminent, borderless };

    TintedButton(const QString &caption, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    // The destructive role: a borderless caption turns red.
    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);
    // The caption's colour as drawn in the current state.
    QColor captionColor() const;

    // The size such a button takes with this caption and font.
    static QSize sizeFor(Kind kind, const QString &caption, const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QColor destructiveRed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Kind m_kind;
    QColor m_tint;
    bool m_destructive = false;
    bool m_keyboardFocus = false;
};
