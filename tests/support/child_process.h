// The one way the tests and benchmarks run another program: a child process
// with its standard streams wired as asked, optional resource limits, waited
// for with a deadline and stopped by its own process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavorin::test {

namespace fs = std::filesystem;

// Where one of the child's standard streams goes.
struct Stream {
    enum Kind { Null, Capture, Pipe, Closed, DevFull, AppendTo } kind = Null;
    fs::path file;  // for AppendTo

    static Stream null() { return {Null, {}}; }
    static Stream capture() { return {Capture, {}}; }  // read back in Finished
    static Stream pipe() { return {Pipe, {}}; }        // Child::input() / output()
    static Stream closed() { return {Closed, {}}; }
    static Stream devFull() { return {DevFull, {}}; }
    static Stream appendTo(fs::path f) { return {AppendTo, std::move(f)}; }
};

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it holds a '/'
    std::optional<fs::path> cwd;
    std::optional<std::vector<std::string>> environment;  // NAME=VALUE; else this process's
    Stream in = Stream::null(), out = Stream::capture(), err = Stream::capture();
    bool errToOut = false;              // standard error joins standard output
    std::uint64_t addressSpaceCap = 0;  // RLIMIT_AS in bytes; 0 for none
    bool noCoreDump = true;
};

// How a child ended.
struct Exit {
    bool exited = false;   // by exit, not by a signal or the deadline
    int status = -1;       // exit status when exited
    int signal = 0;        // the signal that ended it, if any
    bool timedOut = false;  // killed at the deadline
    long maxRssKiB = 0;
    double seconds = 0;    // wall clock, start to reaped

    // The exit status, or 128 + the signal, as a shell gives it.
    int code() const { return exited ? status : 128 + signal; }
};

// A finished run and what it wrote to captured streams.
struct Finished : Exit {
    std::string out, err;

    std::vector<std::string> errLines() const;
    std::string describe() const;  // for failure messages
};

class Child {
public:
    explicit Child(const ChildSpec& spec);  // throws when it cannot start
    ~Child();                               // a child still running is stopped
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int input() const { return in_; }    // with Stream::pipe() for in
    int output() const { return out_; }  // with Stream::pipe() for out
    void closeInput();

    // How it ended, or nothing if it still runs after the timeout.
    std::optional<Exit> wait(std::chrono::milliseconds timeout);
    Exit wait();
    // SIGKILL by its process id, then reaped.
    void kill();
    // What it wrote to the captured streams so far.
    std::string captured(bool err) const;

private:
    std::optional<Exit> reap(bool block);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int capturedOut_ = -1, capturedErr_ = -1;
    std::chrono::steady_clock::time_point started_;
    std::optional<Exit> exit_;
};

// Runs a program to its end; killed when it outlives the deadline.
Finished run(const ChildSpec& spec, std::optional<std::chrono::duration<double>> deadline = std::nullopt);

}  // namespace tavorin::test
