// The download reaper (see GroupReaper.h) as a program of its own: neither
// its name, its command line nor its executable is the application's, so
// that no kill of the application by its name (pkill, pkill -f, killall,
// pidof) reaches it. The process runner starts it in a downloader's group,
// as a child of the downloader, with SIGUSR2 blocked.
// Usage: download-reaper DOWNLOADER_ID; started any other way it does nothing.
#include "GroupReaper.h"

#include <cstdlib>

int main(int argc, char **argv)
{
    sigset_t blocked;
    if (argc != 2 || ::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigismember(&blocked, SIGUSR2) != 1)
        return 2;
    char *end = nullptr;
    const long program = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || program <= 1 || ::getpgrp() != pid_t(program))
        return 2;
    GroupReaper::reapAfter(pid_t(program));
}
