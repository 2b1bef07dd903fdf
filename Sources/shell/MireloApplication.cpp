#include "MireloApplication.h"

#include "AppEnvironment.h"
#include "ApplicationIcon.h"
#include "AuthStore.h"
#include "BuildConfig.h"
#include "CalculatorPageGate.h"
#include "ClipboardStore.h"
#include "PathText.h"
#include "QtClipboard.h"
#include "QtDesktopOpener.h"
#include "QtFileChooser.h"
#include "QtHttpTransport.h"
#include "QtProcessRunner.h"
#include "QtSettingsStore.h"
#include "RootView.h"
#include "SecretServiceKeychain.h"
#include "SingleInstance.h"
#include "TimeLimitedKeychain.h"
#include "Theme.h"
#include "UpdateService.h"
#include "UserFolders.h"
#include "WindowCoordinator.h"
#include "X11Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>

MireloApplication::MireloApplication() = default;

MireloApplication::~MireloApplication()
{
    // The window's views observe the stores: they go first.
    m_window.reset();
}

QString MireloApplication::dataRoot()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("MireloNative"));
}

void MireloApplication::reportStartError() const
{
    std::fprintf(stderr, "mirelo: %s\n", qPrintable(m_startError));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Mirelo"), QStringLiteral("Mirelo 无法启动。"),
                    QMessageBox::Ok);
    box.setInformativeText(m_startError);
    box.exec();
}

void MireloApplication::installQtTranslations()
{
    // Qt's own texts (the text fields' context menus, standard buttons) in
    // the program's language, whatever the system's is.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        std::fprintf(stderr, "mirelo: Qt's Chinese translations are missing in %s\n", qPrintable(folder));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
}

QString MireloApplication::unusableFolder()
{
    // Qt names these folders by text: for one whose name (or one above
    // it) is not UTF-8 it would make and fill a look-alike beside it.
    const std::pair<QByteArray, QString> folders[] = {
        {UserFolders::dataHome(), QStringLiteral("数据文件夹")},
        {UserFolders::configHome(), QStringLiteral("设置文件夹")},
        {UserFolders::cacheHome(), QStringLiteral("缓存文件夹")},
    };
    for (const auto &[path, what] : folders) {
        if (!PathText::survives(path))
            return QStringLiteral("%1的名称无法使用（不是 UTF-8 编码）：%2").arg(what, PathText::shown(path));
    }
    return {};
}

bool MireloApplication::start()
{
    installQtTranslations();
    m_startError = unusableFolder();
    if (!m_startError.isEmpty())
        return false;
    // Before any store exists, so a second copy never touches the files.
    m_instance = std::make_unique<SingleInstance>(dataRoot());
    if (!m_instance->acquire()) {
        m_startError = m_instance->errorString();
        return false;
    }
    connect(m_instance.get(), &SingleInstance::activationRequested, this, &MireloApplication::bringWindowForward);
    // A quit takes seconds while the files are written: a start meanwhile
    // waits for it to end and comes up, rather than asking it to come forward.
    connect(qApp, &QCoreApplication::aboutToQuit, m_instance.get(), &SingleInstance::stopAnswering);

    QApplication::setApplicationDisplayName(QStringLiteral("Mirelo"));
    QApplication::setFont(Theme::font(13));
    QApplication::setWindowIcon(ApplicationIcon::icon());

    m_settings = QtSettingsStore::createDefault();
    // Off the main thread and bounded: a locked keyring never freezes the window.
    m_keychain = std::make_unique<TimeLimitedKeychain>(std::make_unique<SecretServiceKeychain>());
    m_http = std::make_unique<QtHttpTransport>();
    m_clipboard = std::make_unique<QtClipboard>();
    m_workspace = std::make_unique<X11Workspace>();
    m_desktopOpener = std::make_unique<QtDesktopOpener>();
    m_processRunner = std::make_unique<QtProcessRunner>();
    auto chooser = std::make_unique<QtFileChooser>();
    QtFileChooser *panels = chooser.get();
    m_fileChooser = std::move(chooser);

    // The account store first: its restore is under way before the window exists.
    m_authStore = std::make_unique<AuthStore>(*m_http, *m_keychain);
    m_store = std::make_unique<ClipboardStore>(*m_authStore, *m_clipboard, *m_workspace, *m_settings);
    m_windowCoordinator = std::make_unique<WindowCoordinator>(*m_settings);
    m_updateService = std::make_unique<UpdateService>(*m_http, *m_desktopOpener, BuildConfig::updateManifestUrl(),
                                                      BuildConfig::shortVersion());

    createWindow();
    panels->setParent(m_window.get()); // panels are modal to the window
    m_store->setFileChooser(m_fileChooser.get());
    m_store->setCalculatorGate(CalculatorPageGate::make(*m_authStore, *m_windowCoordinator, m_window.get()));
    return true;
}

void MireloApplication::createWindow()
{
    AppEnvironment env;
    env.authStore = m_authStore.get();
    env.store = m_store.get();
    env.windowCoordinator = m_windowCoordinator.get();
    env.updateService = m_updateService.get();
    env.settings = m_settings.get();
    env.clipboard = m_clipboard.get();
    env.workspace = m_workspace.get();
    env.desktopOpener = m_desktopOpener.get();
    env.fileChooser = m_fileChooser.get();
    env.processRunner = m_processRunner.get();

    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("main"));
    m_window->setWindowTitle(QStringLiteral("Mirelo"));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The coordinator sets the window's sizes; the content never imposes one.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_rootView = new RootView(env);
    layout->addWidget(m_rootView); // placing it attaches the window to the coordinator

    // Copies the current Q&A answer from anywhere in the application, also
    // while a sheet is open (see eventFilter).
    m_copyAnswer = new QAction(QStringLiteral("复制当前答案"), m_window.get());
    m_copyAnswer->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    m_copyAnswer->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_copyAnswer, &QAction::triggered, this, [this] { m_store->copyAnswer(); });
    m_window->addAction(m_copyAnswer);
    qApp->installEventFilter(this);

    m_window->show();
}

bool MireloApplication::eventFilter(QObject *watched, QEvent *event)
{
    // An application shortcut of the main window is dead while a
    // window-modal dialog is open: every dialog carries the command too.
    if (event->type() == QEvent::Show && m_copyAnswer) {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && !dialog->actions().contains(m_copyAnswer))
            dialog->addAction(m_copyAnswer);
    }
    return QObject::eventFilter(watched, event);
}

void MireloApplication::bringWindowForward()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
