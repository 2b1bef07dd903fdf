#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <optional>

class QScreen;
class QWidget;
class SettingsStore;

// Decides the main window's shape: title, always-on-top, minimum size, the
// one-time sign-in size, and collapsing into the narrow panel at the right
// edge of the screen and back. Views never touch the window themselves;
// they call this object and observe isCollapsed.
class WindowCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCollapsed READ isCollapsed NOTIFY isCollapsedChanged)

public:
    static constexpr int minimumHeight = 620;
    static constexpr int authContentWidth = 420;
    static constexpr int authMinimumHeightCeiling = 670;
    static constexpr int collapsedWidth = 84;
    static constexpr int collapsedHeight = 368;
    static constexpr int animationMs = 280;

    explicit WindowCoordinator(SettingsStore &settings, QObject *parent = nullptr);

    bool isCollapsed() const { return m_isCollapsed; }

    // The window the root view was placed in; a repeat for the same window
    // changes nothing.
    void attach(QWidget *window);
    // The sign-in screen's size, granted once per run after the first attach.
    void configureAuthWindowIfNeeded(int contentHeight);
    // Collapses or restores, unless "doubleClickCollapseEnabled" is off.
    void toggleCollapse();
    // Writes "alwaysOnTop" and applies it to the attached window.
    void setAlwaysOnTop(bool enabled);
    // Whether the sign-in screen shows (the root view says): once it has
    // gone, its placement waiting for the window's frame is dropped. The
    // window keeps its minimum and can be resized either way.
    void setSignInShown(bool shown);

    // Observable details, chiefly for tests.
    QWidget *window() const { return m_window; }
    std::optional<QRect> savedFrame() const { return m_savedFrame; }
    bool authWindowConfigured() const { return m_authWindowConfigured; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    // Length of the next collapse and restore motions (tests slow them down).
    void setAnimationDuration(int ms) { m_animationMs = ms; }
    // The decorations around the window's content, as the window system
    // reports them (tests stand in for a window manager here).
    using FrameMarginsSource = std::function<QMargins(const QWidget &)>;
    void setFrameMarginsSource(FrameMarginsSource source) { m_frameMarginsSource = std::move(source); }
    // The collapsed frame for a screen's available area.
    static QRect collapsedFrame(const QRect &availableArea);

Q_SIGNALS:
    void isCollapsedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Motion { None, Collapsing, Restoring };

    void applyAlwaysOnTop(bool enabled);
    QMargins frameMargins() const;
    void placeAuthWindow();
    void watchForFrame(bool on);
    void placeAuthWindowOnceFramed();
    void checkFrame();
    // A window manager may keep the window at another geometry than the one
    // asked for without Qt's widget learning of it (the widget then paints
    // only part of the window): look for that a while after each request.
    void followWindowSystemSoon();
    void checkWindowSystemGeometry();
    void collapse();
    void restore();
    void setIsCollapsed(bool value);
    // Changing flags hides a Qt window: show it again where it was.
    void setWindowFlagKeepingGeometry(Qt::WindowType flag, bool on);
    void animateTo(const QRect &target, Motion motion);
    void animationFinished();
    QScreen *screenOfWindow() const;

    SettingsStore &m_settings;
    QPointer<QWidget> m_window;
    std::optional<QRect> m_savedFrame;
    QSize m_expandedMinimumSize;
    bool m_authWindowConfigured = false;
    int m_authContentHeight = 0;
    FrameMarginsSource m_frameMarginsSource;
    bool m_awaitingFrame = false;
    // How long to look for a frame once the window is shown: 5 s.
    static constexpr int frameCheckMs = 50;
    static constexpr int frameCheckCount = 100;
    QTimer m_frameCheck;
    int m_frameChecksLeft = 0;
    static constexpr int followCheckMs = 100;
    static constexpr int followCheckCount = 30;
    QTimer m_followCheck;
    int m_followChecksLeft = 0;
    QRect m_refusedGeometry;
    int m_refusedSightings = 0;
    bool m_isCollapsed = false;
    QPropertyAnimation m_animation;
    int m_animationMs = animationMs;
    Motion m_motion = Motion::None;
};
