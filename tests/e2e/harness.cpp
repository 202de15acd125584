/*
 * Connects a test to a Wine session, works a program there through a driver process, and reads
 * back what the X display shows. Session::get() finds or starts the session on its first call;
 * wineCommand(), environment() and display() then supply what startInSession() and screenshot()
 * need. Driver methods build one-line text commands, which go through ask() to exchange() and over
 * the pipes, and the small parsers at the top turn the answers into handles, rectangles and texts.
 * must() turns a refusal into a DriverError, while find() and gone() report a timeout as an
 * ordinary result.
 */
#include "harness.h"

#include <Magick++.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "hex.h"

extern char** environ;

namespace e2e {

namespace {

// Long enough for a refresh on a busy machine; a driver that says nothing
// for this long is stuck.
constexpr auto kAnswerTimeout = 180s;

// Runs of whitespace count as one separator, so an empty answer gives an empty vector and not one
// empty word.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Reads "name=value" words: a word without '=' is dropped, only the first '=' splits, and the last
// of two equal names wins. Values must hold no spaces, which is why texts travel as hexadecimal.
std::map<std::string, std::string> fields(const std::string& s) {
    std::map<std::string, std::string> out;
    for (const auto& w : words(s)) {
        const auto eq = w.find('=');
        if (eq != std::string::npos) out[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return out;
}

// Numbers that are missing keep the zeros of Rect: "10,20" gives x 10, y 20, w 0, h 0.
Rect parseRect(const std::string& s) {
    Rect r;
    std::sscanf(s.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
    return r;
}

std::string ms(std::chrono::milliseconds t) { return std::to_string(t.count()); }

// The leading space lets callers append the result directly. No title adds no argument at all,
// while an empty title still sends "hex:", so the two stay distinct commands.
std::string titleArgument(const std::optional<std::string>& title) {
    return title ? " hex:" + tavorin::test::toHex(*title) : "";
}

}  // namespace

// "41" gives "A" and "-" gives an empty text. A '?' field comes back inside a visible marker, so a
// failed comparison shows the text instead of passing it off as Windows-1252 bytes.
std::string answerText(const std::string& field) {
    if (field == "-") return {};
    if (!field.empty() && field[0] == '?') return "<not Windows-1252: " + tavorin::test::fromHex(field.substr(1)) + ">";
    return tavorin::test::fromHex(field);
}

// ---- session -------------------------------------------------------------

namespace {

// The slot ctest gave this test: CTEST_RESOURCE_GROUP_0_WINE_SESSIONS is
// "id:N,slots:1" (see tests/e2e/CMakeLists.txt).
std::optional<std::string> allocatedSlot() {
    const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_WINE_SESSIONS");
    if (!group) return std::nullopt;
    const std::string g = group;
    const auto id = g.find("id:");
    if (id == std::string::npos) return std::nullopt;
    // For "id:3,slots:1" the comma is at 4, so the length is 4 - 0 - 3 = 1 and the slot is "3".
    // Without a comma the length becomes huge and substr stops at the end of the string.
    return g.substr(id + 3, g.find(',', id) - id - 3);
}

// A file that cannot be opened gives an empty map, which running() takes as no session, so the
// caller starts one.
std::map<std::string, std::string> readEnvFile(const fs::path& file) {
    std::map<std::string, std::string> vars;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // Takes off one outer pair of single quotes; the size check keeps a lone quote from
        // counting as both ends.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        vars[line.substr(0, eq)] = value;
    }
    return vars;
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. The empty check
// comes first because std::stoi throws on an empty string.
bool alive(const std::string& pid) { return !pid.empty() && ::kill(std::stoi(pid), 0) == 0; }

// A session whose display and server still run; a complete session.env is
// written last, so DISPLAY in it means the start finished.
bool running(const std::map<std::string, std::string>& vars) {
    const auto get = [&](const char* k) { const auto it = vars.find(k); return it == vars.end() ? "" : it->second; };
    return !get("DISPLAY").empty() && alive(get("XVFB_PID")) && alive(get("WINESERVER_PID"));
}

}  // namespace

const Session& Session::get() {
    // The static makes the search or start happen once per process, even with several threads. If
    // the lambda throws, nothing is stored and the next call tries again.
    static const Session session = [] {
        Session s;
        const auto slot = allocatedSlot();
        const char* dir = std::getenv("TAVORIN_E2E_SESSION");
        // Tests of a display of another depth get sessions of their own.
        const char* depthVariable = std::getenv("TAVORIN_E2E_DEPTH");
        const std::string depth = depthVariable && *depthVariable ? depthVariable : "24";
        // Slot 2 gives "2" at depth 24 and "2-depth16" at depth 16, so sessions of different
        // depths never share a folder.
        const std::string folderName = slot.value_or("0") + (depth == "24" ? "" : "-depth" + depth);
        // A slot from ctest wins over TAVORIN_E2E_SESSION. A folder from that variable is used as
        // it stands, without a depth suffix.
        s.folder_ = slot || !dir || !*dir ? fs::path(TAVORIN_E2E_SESSIONS) / folderName : fs::path(dir);
        const fs::path file = s.folder_ / "session.env";
        auto vars = readEnvFile(file);
        if (!running(vars)) {
            // The log lies beside the session folder, not in it: folder "2" has the log "2.log".
            const fs::path log = s.folder_.string() + ".log";
            tavorin::test::ChildSpec start;
            start.argv = {TAVORIN_WINE_SESSION, "start", s.folder_.string(), slot.value_or("0"), depth};
            start.out = tavorin::test::Stream::appendTo(log);
            start.errToOut = true;
            const auto started = tavorin::test::run(start);
            if (started.code() != 0)
                throw std::runtime_error("the Wine session " + s.folder_.string() + " did not start (see " +
                                         log.string() + ")");
            // The map read before the start is empty or stale; the display and the other variables
            // come from the file as it is after the start.
            vars = readEnvFile(file);
        }
        for (const auto& [name, value] : vars) {
            // Process ids and WINEPREFIX_DIR serve to manage the session and are not handed on to
            // the programs run in it.
            if (name.find("_PID") != std::string::npos || name == "WINEPREFIX_DIR") continue;
            if (name == "DISPLAY") s.display_ = value;
            if (name == "TAVORIN_SESSION_CPU") s.cpu_ = value;
            s.vars_.emplace_back(name, value);
        }
        if (s.display_.empty()) throw std::runtime_error("no display in " + file.string());
        return s;
    }();
    return session;
}

// With cpu_ "3" the command is "taskset -c 3 wine" and then the arguments; with cpu_ empty it
// starts at "wine".
std::vector<std::string> Session::wineCommand(const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    if (!cpu_.empty()) argv = {"taskset", "-c", cpu_};
    argv.push_back("wine");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> Session::environment() const {
    // The map keeps one entry per name, so a session variable written later replaces the inherited
    // one instead of standing beside it as a duplicate.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : vars_) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// Everything under the name is deleted first, so the name must not be empty, nor shared by tests
// that run at the same time.
fs::path workFolder(const std::string& name) {
    const fs::path dir = fs::path(TAVORIN_E2E_WORK) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Relative paths are made absolute and "..", "." are resolved by text alone, without following
// links: "/tmp/a/../b.txt" becomes "Z:\tmp\b.txt".
std::string windowsPath(const fs::path& p) {
    std::string s = fs::absolute(p).lexically_normal().string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return "Z:" + s;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folderListing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets tests compare the listing with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
    tavorin::test::ChildSpec spec;
    spec.argv = argv;
    spec.out = tavorin::test::Stream::appendTo(log);
    spec.errToOut = true;
    return tavorin::test::run(spec).code();
}

std::string convertedProgram(const fs::path& picture, tavorin::DisplayMode mode, const fs::path& folder) {
    const bool colour = mode == tavorin::DisplayMode::Colour;
    // The mode is part of the name, so both results for one picture can lie in one folder:
    // "cat.png" gives "cat.cli-colour.txt" and "cat.cli-monochrome.txt".
    const fs::path out = folder / (picture.stem().string() + (colour ? ".cli-colour.txt" : ".cli-monochrome.txt"));
    const int status = run({TAVORIN_CONVERT, "--quiet", "--force", "--mode", colour ? "colour" : "monochrome",
                            "--output", out.string(), picture.string()},
                           folder / "tavorin-convert.log");
    if (status != 0) throw std::runtime_error("tavorin-convert failed on " + picture.string() + " (see tavorin-convert.log)");
    return readFile(out);
}

// ---- processes -----------------------------------------------------------

std::unique_ptr<tavorin::test::Child> startInSession(const std::vector<std::string>& args, const fs::path& cwd,
                                                    const fs::path& log, bool pipes) {
    using tavorin::test::Stream;
    tavorin::test::ChildSpec spec;
    spec.argv = Session::get().wineCommand(args);
    spec.cwd = cwd;
    spec.environment = Session::get().environment();
    spec.in = pipes ? Stream::pipe() : Stream::null();
    spec.out = pipes ? Stream::pipe() : Stream::appendTo(log);
    // Standard error goes to the log even with pipes, so that Wine's messages cannot mix with the
    // answers read from standard output.
    spec.err = Stream::appendTo(log);
    return std::make_unique<tavorin::test::Child>(spec);
}

// ---- driver --------------------------------------------------------------

Driver::Driver(const fs::path& folder)
    : process_(startInSession({TAVORIN_E2E_DRIVER}, folder, folder / "driver.log", true)),
      log_(folder / "commands.log"),
      start_(std::chrono::steady_clock::now()) {}

// Gives the driver a chance to end by itself. process_ is destroyed after this body, so the wait
// must come here, while the pipe is still open.
Driver::~Driver() {
    const char quit[] = "quit\n";
    if (::write(process_->input(), quit, sizeof quit - 1) < 0) return;
    process_->wait(10s);
}

// Returns the answer unjudged, "err" included. The log line is written after the answer, so a
// command whose exchange() throws leaves no line; std::endl flushes each line in case the test
// dies later.
std::string Driver::ask(const std::string& command) {
    const auto sent = std::chrono::steady_clock::now();
    auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    std::string answer = exchange(command);
    const auto now = std::chrono::steady_clock::now();
    log_ << std::fixed << std::setprecision(3) << seconds(sent - start_) << " " << command << " -> " << answer << " ("
         << seconds(now - sent) << " s)" << std::endl;
    return answer;
}

void Driver::note(const std::string& what) {
    log_ << std::fixed << std::setprecision(3)
         << std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() << " # " << what
         << std::endl;
}

// Answers carry no number and are matched to commands by order alone, so one command must be
// finished before the next is sent.
std::string Driver::exchange(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(process_->input(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw DriverError("the driver does not take commands");
    // One deadline covers all the reads, so an answer that arrives in pieces does not extend the
    // time.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    for (;;) {
        // Looks in pending_ before polling, because an earlier read may have brought a whole line
        // already. Bytes after the newline stay for the next call.
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string answer = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative number from poll(), which would take it as no time limit.
        if (left.count() <= 0) throw DriverError("no answer from the driver to: " + command);
        pollfd p{process_->output(), POLLIN, 0};
        // A timeout and an interrupted call both go round again, and the deadline check above
        // decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(process_->output(), buf, sizeof buf);
        if (n <= 0) throw DriverError("the driver ended, at: " + command);
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

// "ok 1A2B" returns "1A2B" and a bare "ok" returns an empty string, which words() turns into an
// empty list.
std::string Driver::must(const std::string& command) {
    const std::string answer = ask(command);
    if (answer.rfind("ok", 0) != 0) throw DriverError(command + ": " + answer);
    return answer.size() > 3 ? answer.substr(3) : "";
}

std::optional<Hwnd> Driver::find(const std::string& cls, const std::string& owner, std::chrono::milliseconds timeout,
                                 const std::optional<std::string>& title) {
    // Uses ask() because a timeout is a normal outcome here. The timeout must stay below
    // kAnswerTimeout, or exchange() gives up before the driver answers.
    const std::string answer = ask("find " + cls + " " + owner + " " + ms(timeout) + titleArgument(title));
    if (answer == "err timeout") return std::nullopt;
    if (answer.rfind("ok ", 0) != 0) throw DriverError("find: " + answer);
    return answer.substr(3);
}

std::vector<Hwnd> Driver::list(const std::string& cls, const std::string& owner,
                               const std::optional<std::string>& title) {
    return words(must("list " + cls + " " + owner + titleArgument(title)));
}

std::vector<Hwnd> Driver::listAll(const std::string& cls, const std::string& owner,
                                  const std::optional<std::string>& title) {
    return words(must("listall " + cls + " " + owner + titleArgument(title)));
}

WindowInfo Driver::info(const Hwnd& h) {
    // Indexing a missing name yields an empty string: std::stoi and std::stoul then throw, while
    // the rectangles and handles just stay zero or empty.
    auto f = fields(must("info " + h));
    WindowInfo w;
    w.className = answerText(f["class"]);
    w.text = answerText(f["text"]);
    w.id = std::stoi(f["id"]);
    w.style = std::stoul(f["style"], nullptr, 16);
    w.exStyle = std::stoul(f["exstyle"], nullptr, 16);
    w.parent = f["parent"];
    w.owner = f["owner"];
    w.window = parseRect(f["window"]);
    std::sscanf(f["rel"].c_str(), "%d,%d", &w.relX, &w.relY);
    w.client = parseRect(f["client"]);
    w.enabled = f["enabled"] == "1";
    w.visible = f["visible"] == "1";
    w.check = std::stoi(f["check"]);
    return w;
}

std::vector<Hwnd> Driver::children(const Hwnd& h) { return words(must("children " + h)); }

Hwnd Driver::focus(const Hwnd& h) { return fields(must("focus " + h))["focus"]; }

void Driver::click(const Hwnd& button) { must("click " + button); }

std::chrono::microseconds Driver::clickAndWait(const Hwnd& button, const Hwnd& window) {
    return std::chrono::microseconds(std::stoll(must("clicksync " + button + " " + window + " 170000")));
}

void Driver::wait(const Hwnd& window) { must("sync " + window + " 170000"); }

// Hexadecimal carries spaces and line ends that would otherwise split the command or end it early.
void Driver::setText(const Hwnd& h, const std::string& bytes) { must("settext " + h + " hex:" + tavorin::test::toHex(bytes)); }

Hwnd Driver::item(const Hwnd& dialog, int id) { return must("item " + dialog + " " + std::to_string(id)); }

Hwnd Driver::fileNameBox(const Hwnd& dialog) { return must("filename " + dialog); }

ComboItems Driver::combo(const Hwnd& h) {
    auto f = fields(must("combo " + h));
    ComboItems c;
    c.selected = std::stoi(f["sel"]);
    // "41,-,42" gives "A", "" and "B". An empty list gives no items, so an empty entry has to
    // arrive as "-".
    std::istringstream items(f["items"]);
    for (std::string item; std::getline(items, item, ',');) c.items.push_back(answerText(item));
    return c;
}

void Driver::close(const Hwnd& h) { must("close " + h); }

bool Driver::gone(const Hwnd& h, std::chrono::milliseconds timeout) {
    // Any answer but a plain "ok" counts as not gone, errors included; only a broken exchange
    // throws.
    return ask("gone " + h + " " + ms(timeout)) == "ok";
}

void Driver::move(const Hwnd& h, int x, int y) {
    must("move " + h + " " + std::to_string(x) + " " + std::to_string(y));
}

void Driver::redraw(const Hwnd& h) { must("redraw " + h); }

std::string Driver::icon(const Hwnd& box) { return must("icon " + box + " 60000"); }

void Driver::lock(const std::string& path) { must("lock hex:" + tavorin::test::toHex(path)); }

void Driver::unlock() { must("unlock"); }

// ---- screenshots ---------------------------------------------------------

namespace {
// The comma expression runs the library's setup while statics are initialised, before a test takes
// a screenshot.
const bool magickReady = (Magick::InitializeMagick(nullptr), true);
}

Image screenshot() {
    (void)magickReady;
    tavorin::test::ChildSpec xwd;
    xwd.argv = {"xwd", "-root", "-silent", "-display", Session::get().display()};
    const auto grabbed = tavorin::test::run(xwd);
    const std::string& bytes = grabbed.out;
    if (grabbed.code() != 0 || bytes.empty()) throw std::runtime_error("xwd could not read the display: " + grabbed.err);

    Magick::Image shot;
    // The bytes come without a file name, so the format is named before reading.
    shot.magick("XWD");
    shot.read(Magick::Blob(bytes.data(), bytes.size()));
    // shot.write() puts three bytes per pixel straight into the vector, so Rgb must have no
    // padding.
    static_assert(sizeof(tavorin::Rgb) == 3);
    Image image;
    image.width = static_cast<int>(shot.columns());
    image.height = static_cast<int>(shot.rows());
    // The vector needs its full size before the write, which does not grow it: 1024 by 768 makes
    // 786432 pixels, or 2359296 bytes.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    shot.write(0, 0, image.width, image.height, "RGB", Magick::CharPixel, image.pixels.data());
    return image;
}

void savePng(const Image& image, const fs::path& path) {
    Magick::Image out(image.width, image.height, "RGB", Magick::CharPixel, image.pixels.data());
    // Fixes the format whatever extension the path has.
    out.magick("PNG");
    out.write(path.string());
}

}  // namespace e2e
