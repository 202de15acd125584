#include "output/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <future>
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
        // The decoders are forked next; a thread still starting up may hold
        // a lock of the runtime (the sanitizers' allocator has no fork
        // handlers), which a child forked then would inherit held. So the
        // watcher is running before this returns.
        std::promise<void> running;
        std::future<void> started = running.get_future();
        std::thread([running = std::move(running)]() mutable {
            const sigset_t set = interrupts();
            running.set_value();
            int signal = 0;
            while (sigwait(&set, &signal) != 0) {
            }
            endBy(signal);
        }).detach();
        started.wait();
    } catch (const std::system_error&) {
        const sigset_t set = interrupts();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

}  // namespace tavorin::cli
