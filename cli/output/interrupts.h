// Ctrl-C, SIGTERM and SIGHUP end a run as shell tools end: every temporary
// file is removed, every finished output kept, the decoding children end
// with the process (they die with their parent), nothing more is printed,
// and the process ends by the signal itself, so that its caller sees it.
#pragma once

namespace tavorin::cli {

// Holds the signals back in this thread and every thread and child started
// after it; call first, before any other thread starts.
void holdInterrupts();

// Starts the thread that takes them. Where no thread can be started, they
// act as they would by default.
void watchInterrupts();

}  // namespace tavorin::cli
