#include "output/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "replace_file.h"

namespace tavorin::cli {

namespace {

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

[[noreturn]] void endBy(int signal) {
    removeTemporaryFiles();
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);  // only if the signal did not end the process
}

}  // namespace

void holdInterrupts() {
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void watchInterrupts() {
    try {
        std::thread([] {
            const sigset_t set = interrupts();
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
            endBy(signal);
        }).detach();
    } catch (const std::system_error&) {
        const sigset_t set = interrupts();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

}  // namespace tavorin::cli
