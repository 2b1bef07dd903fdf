#pragma once

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// What ends a download's processes with its downloader: a child of the
// downloader in its process group, with every signal blocked, that learns
// of the downloader's end through its parent-death signal (SIGUSR2) and
// then kills the whole group, so that nothing the downloader started (ffmpeg
// merging) outlives it, however it ended. Only calls that are safe after a
// fork.
namespace GroupReaper {

// Its process name, which is not the application's: a kill of the
// application by its name (pkill, killall) leaves the reaper to its work.
inline constexpr char name[] = "download-reaper";

// Waits until `program`, its parent and the leader of its group, has ended
// (at once when it already has), then kills the group, this process too.
[[noreturn]] inline void reapAfter(pid_t program)
{
    ::prctl(PR_SET_PDEATHSIG, SIGUSR2);
    sigset_t wake;
    ::sigemptyset(&wake);
    ::sigaddset(&wake, SIGUSR2);
    if (::getppid() == program) {
        while (::sigwaitinfo(&wake, nullptr) < 0) {
        }
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

} // namespace GroupReaper
