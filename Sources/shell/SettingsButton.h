#pragma once

#include <QAbstractButton>

// The navigation column's gear, with a small red dot while an update is
// available.
class SettingsButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsButton(QWidget *parent = nullptr);

    bool showsUpdateDot() const { return m_updateDot; }
    void setShowsUpdateDot(bool shown);
    // Where the gear and the dot are drawn, in the button's coordinates.
    QRectF symbolRect() const;
    QRectF dotRect() const;

    QSize sizeHint() const override { return {47, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_updateDot = false;
};
