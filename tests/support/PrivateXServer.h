#pragma once

// A display of the test's own: clipboard, window-manager and window-geometry
// tests must not see (or disturb) other tests that share the suite's Xvfb.
// Start it before the QGuiApplication; it sets DISPLAY. Programs on it die
// with it.
#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateXServer
{
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;
    ~PrivateXServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // False when no server could be started.
    bool start(const char *screen = "1280x800x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            const QByteArray fd = QByteArray::number(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen,
                     "-nolisten", "tcp", "-ac", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        ::close(fds[0]);
        if (number.isEmpty())
            return false;
        m_display = number.prepend(':');
        ::setenv("DISPLAY", m_display.constData(), 1);
        ::unsetenv("XAUTHORITY");
        ::unsetenv("WAYLAND_DISPLAY");
        return true;
    }

    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

// main() for a Qt Test class that needs its own display of `screen` (as Xvfb
// takes it, WxHxD), run in an `Application`: QGuiApplication, or
// QApplication for widgets.
#define MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestClass, Application, screen)                         \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        PrivateXServer server;                                                                  \
        if (!server.start(screen)) {                                                            \
            std::fprintf(stderr, "cannot start Xvfb\n");                                        \
            return 1;                                                                           \
        }                                                                                       \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                      \
        int result = 0;                                                                         \
        {                                                                                       \
            Application app(argc, argv);                                                        \
            TestClass test;                                                                     \
            result = QTest::qExec(&test, argc, argv);                                           \
        }                                                                                       \
        return result;                                                                          \
    }

#define MIRELO_PRIVATE_X_TEST_MAIN(TestClass) MIRELO_PRIVATE_X_TEST_MAIN_WITH(TestClass, QGuiApplication, "1280x800x24")
