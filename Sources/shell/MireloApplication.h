#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class AuthStore;
class Clipboard;
class ClipboardStore;
class DesktopOpener;
class FileChooser;
class HttpTransport;
class Keychain;
class ProcessRunner;
class QAction;
class QTranslator;
class QWidget;
class RootView;
class SettingsStore;
class SingleInstance;
class UpdateService;
class WindowCoordinator;
class Workspace;

// The application: owns the platform services and the four shared objects
// for the whole run, the one window "Mirelo" and the copy-answer command.
class MireloApplication : public QObject
{
    Q_OBJECT
public:
    MireloApplication();
    ~MireloApplication() override;

    // The product folder under the user's data location.
    static QString dataRoot();

    // Takes the single-instance lock (waiting, with no window, for a copy
    // that is quitting to end), then creates everything and shows the
    // window. False when another copy is running (it was asked to come
    // forward), a folder the program writes to has a name it cannot use or
    // the lock cannot be taken (startError() says why): the caller then
    // ends the process.
    bool start();
    QString startError() const { return m_startError; }
    // Tells the user why start() failed: on stderr and in a message box,
    // which it waits for (a desktop user never sees stderr).
    void reportStartError() const;

    QWidget *window() const { return m_window.get(); }
    QAction *copyAnswerAction() const { return m_copyAnswer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Why the data, settings or cache folder cannot be used; empty when they can.
    static QString unusableFolder();
    void installQtTranslations();
    void createWindow();
    void bringWindowForward();

    std::unique_ptr<QTranslator> m_qtTranslator;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<HttpTransport> m_http;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<DesktopOpener> m_desktopOpener;
    std::unique_ptr<FileChooser> m_fileChooser;
    std::unique_ptr<ProcessRunner> m_processRunner;

    std::unique_ptr<AuthStore> m_authStore;
    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<WindowCoordinator> m_windowCoordinator;
    std::unique_ptr<UpdateService> m_updateService;

    std::unique_ptr<QWidget> m_window;
    QPointer<RootView> m_rootView;
    QAction *m_copyAnswer = nullptr;
    QString m_startError;
};
