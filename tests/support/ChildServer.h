#pragma once

// A server program that runs as the test's child for as long as the test
// does, and says where it listens by writing one line to a descriptor it is
// given (Xvfb's -displayfd, dbus-daemon's --print-address). Started in
// main(), before the application object: no Qt is used.
#include <QByteArray>
#include <QList>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildServer
{
public:
    ChildServer() = default;
    ChildServer(const ChildServer &) = delete;
    ChildServer &operator=(const ChildServer &) = delete;
    ~ChildServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Runs `program` with `arguments`, where "%fd" stands for the number of
    // the descriptor to write to, without the environment variables named in
    // `unset` and with its own output silenced. Returns the line it wrote:
    // empty when it did not start.
    QByteArray start(const char *program, const QList<QByteArray> &arguments, const QList<QByteArray> &unset = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        m_pid = ::fork();
        if (m_pid < 0)
            return {};
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test
            ::close(fds[0]);
            for (const QByteArray &name : unset)
                ::unsetenv(name.constData());
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            QList<QByteArray> args{program};
            for (const QByteArray &argument : arguments)
                args.append(QByteArray(argument).replace("%fd", QByteArray::number(fds[1])));
            std::vector<char *> argv;
            for (QByteArray &argument : args)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execvp(program, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line.append(c);
        ::close(fds[0]);
        return line;
    }

private:
    pid_t m_pid = -1;
};

// main() for a Qt Test class that needs `Setup` in place before the
// `Application` object exists: `Setup::start(...)`, given the remaining
// arguments, returns why it could not start, empty when all is in place.
// The setup lasts as long as the test.
#define MIRELO_TEST_MAIN_AFTER(TestClass, Application, Setup, ...)                              \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        Setup setup;                                                                            \
        const QByteArray error = setup.start(__VA_ARGS__);                                      \
        if (!error.isEmpty()) {                                                                 \
            std::fprintf(stderr, "%s\n", error.constData());                                    \
            return 1;                                                                           \
        }                                                                                       \
        int result = 0;                                                                         \
        {                                                                                       \
            Application app(argc, argv);                                                        \
            TestClass test;                                                                     \
            result = QTest::qExec(&test, argc, argv);                                           \
        }                                                                                       \
        return result;                                                                          \
    }
