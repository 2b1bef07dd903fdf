#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

// The top of the sign-in screen, 420 x 216 (narrower beside a scroll bar):
// the application's icon, the title and the subtitle of the current form.
class AuthBrandHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int iconTop = 44;
    static constexpr int iconSide = 72;
    static constexpr int fullWidth = 420;
    static constexpr int narrowWidth = 360;

    explicit AuthBrandHeader(const QIcon &icon, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QString title() const;
    QString subtitle() const;

    QSize sizeHint() const override { return {fullWidth, 216}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabels();

    QIcon m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
};
