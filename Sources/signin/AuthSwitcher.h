#pragma once

#include "AuthTabButton.h"

#include <QWidget>

// Two tabs side by side on a rounded track: the tab switcher under the
// header and the login form's method switcher. Assistive technology sees a
// page tab list.
class AuthSwitcher : public QWidget
{
    Q_OBJECT
public:
    struct Track
    {
        QSize size;
        QColor fill;
        QColor outline; // transparent: none
        qreal cornerRadius;
    };
    static Track modeTrack();   // 360 x 42 on authTabBackground, white outline at 0.75
    static Track methodTrack(); // 360 x 40 on a light blue

    AuthSwitcher(const QStringList &captions, const Track &track, const AuthTabButton::Look &tabLook,
                 QWidget *parent = nullptr);

    AuthTabButton *tab(int index) const { return m_tabs.value(index); }
    int tabCount() const { return int(m_tabs.size()); }
    void setSelectedIndex(int index, int durationMs);

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Track m_track;
    QList<AuthTabButton *> m_tabs;
};
