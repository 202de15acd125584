#include "harness.h"

#include <Magick++.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace e2e {

namespace {

// Long enough for a refresh on a busy machine; a driver that says nothing
// for this long is stuck.
constexpr auto kAnswerTimeout = 180s;

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::map<std::string, std::string> fields(const std::string& s) {
    std::map<std::string, std::string> out;
    for (const auto& w : words(s)) {
        const auto eq = w.find('=');
        if (eq != std::string::npos) out[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return out;
}

Rect parseRect(const std::string& s) {
    Rect r;
    std::sscanf(s.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
    return r;
}

std::string ms(std::chrono::milliseconds t) { return std::to_string(t.count()); }

std::string titleArgument(const std::optional<std::string>& title) {
    return title ? " hex:" + toHex(*title) : "";
}

}  // namespace

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fromHex(const std::string& hex) {
    if (hex == "-") return {};
    if (!hex.empty() && hex[0] == '?') return "<not Windows-1252: " + fromHex(hex.substr(1)) + ">";
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// ---- session -------------------------------------------------------------

const Session& Session::get() {
    static const Session session = [] {
        Session s;
        const char* dir = std::getenv("TAVORIN_E2E_SESSION");
        const fs::path file = fs::path(dir && *dir ? dir : TAVORIN_E2E_SESSION) / "session.env";
        std::ifstream in(file);
        if (!in) throw std::runtime_error("no Wine session: " + file.string() + " is missing (run the e2e.session.start test first)");
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
            const std::string name = line.substr(0, eq);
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

std::vector<std::string> Session::wineCommand(const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    if (!cpu_.empty()) argv = {"taskset", "-c", cpu_};
    argv.push_back("wine");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> Session::environment() const {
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

fs::path workFolder(const std::string& name) {
    const fs::path dir = fs::path(TAVORIN_E2E_WORK) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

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
    std::sort(names.begin(), names.end());
    return names;
}

int run(const std::vector<std::string>& argv, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    int ws = 0;
    waitpid(pid, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

std::string convertedProgram(const fs::path& picture, tavorin::DisplayMode mode, const fs::path& folder) {
    const bool colour = mode == tavorin::DisplayMode::Colour;
    const fs::path out = folder / (picture.stem().string() + (colour ? ".cli-colour.txt" : ".cli-monochrome.txt"));
    const int status = run({TAVORIN_CONVERT, "--quiet", "--force", "--mode", colour ? "colour" : "monochrome",
                            "--output", out.string(), picture.string()},
                           folder / "tavorin-convert.log");
    if (status != 0) throw std::runtime_error("tavorin-convert failed on " + picture.string() + " (see tavorin-convert.log)");
    return readFile(out);
}

// ---- processes -----------------------------------------------------------

Process::Process(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log, bool pipes) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (pipes && (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes) {
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> env = Session::get().environment();
    std::vector<char*> cargv, cenv;
    std::vector<std::string> args = argv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const int rc = posix_spawnp(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

Process::~Process() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (!status_ && pid_ > 0 && !wait(5s)) kill();
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int ws = 0;
        const pid_t r = waitpid(pid_, &ws, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

void Process::kill() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int ws = 0;
    waitpid(pid_, &ws, 0);
    status_ = 128 + SIGKILL;
}

// ---- driver --------------------------------------------------------------

Driver::Driver(const fs::path& folder)
    : process_(Session::get().wineCommand({TAVORIN_E2E_DRIVER}), folder, folder / "driver.log", true),
      log_(folder / "commands.log"),
      start_(std::chrono::steady_clock::now()) {}

Driver::~Driver() {
    const char quit[] = "quit\n";
    if (::write(process_.input(), quit, sizeof quit - 1) < 0) return;
    process_.wait(10s);
}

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

std::string Driver::exchange(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(process_.input(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw DriverError("the driver does not take commands");
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    for (;;) {
        const auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string answer = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw DriverError("no answer from the driver to: " + command);
        pollfd p{process_.output(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(process_.output(), buf, sizeof buf);
        if (n <= 0) throw DriverError("the driver ended, at: " + command);
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string Driver::must(const std::string& command) {
    const std::string answer = ask(command);
    if (answer.rfind("ok", 0) != 0) throw DriverError(command + ": " + answer);
    return answer.size() > 3 ? answer.substr(3) : "";
}

std::optional<Hwnd> Driver::find(const std::string& cls, const std::string& owner, std::chrono::milliseconds timeout,
                                 const std::optional<std::string>& title) {
    const std::string answer = ask("find " + cls + " " + owner + " " + ms(timeout) + titleArgument(title));
    if (answer == "err timeout") return std::nullopt;
    if (answer.rfind("ok ", 0) != 0) throw DriverError("find: " + answer);
    return answer.substr(3);
}

std::vector<Hwnd> Driver::list(const std::string& cls, const std::string& owner,
                               const std::optional<std::string>& title) {
    return words(must("list " + cls + " " + owner + titleArgument(title)));
}

WindowInfo Driver::info(const Hwnd& h) {
    auto f = fields(must("info " + h));
    WindowInfo w;
    w.className = fromHex(f["class"]);
    w.text = fromHex(f["text"]);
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

void Driver::setText(const Hwnd& h, const std::string& bytes) { must("settext " + h + " hex:" + toHex(bytes)); }

Hwnd Driver::item(const Hwnd& dialog, int id) { return must("item " + dialog + " " + std::to_string(id)); }

Hwnd Driver::fileNameBox(const Hwnd& dialog) { return must("filename " + dialog); }

ComboItems Driver::combo(const Hwnd& h) {
    auto f = fields(must("combo " + h));
    ComboItems c;
    c.selected = std::stoi(f["sel"]);
    std::istringstream items(f["items"]);
    for (std::string item; std::getline(items, item, ',');) c.items.push_back(fromHex(item));
    return c;
}

void Driver::close(const Hwnd& h) { must("close " + h); }

bool Driver::gone(const Hwnd& h, std::chrono::milliseconds timeout) {
    return ask("gone " + h + " " + ms(timeout)) == "ok";
}

void Driver::move(const Hwnd& h, int x, int y) {
    must("move " + h + " " + std::to_string(x) + " " + std::to_string(y));
}

void Driver::redraw(const Hwnd& h) { must("redraw " + h); }

std::string Driver::icon(const Hwnd& box) { return must("icon " + box); }

void Driver::lock(const std::string& path) { must("lock hex:" + toHex(path)); }

void Driver::unlock() { must("unlock"); }

// ---- screenshots ---------------------------------------------------------

namespace {
const bool magickReady = (Magick::InitializeMagick(nullptr), true);
}

Image screenshot() {
    (void)magickReady;
    const std::string command = "xwd -root -silent -display '" + Session::get().display() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run xwd");
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) bytes.append(buf, n);
    if (pclose(pipe) != 0 || bytes.empty()) throw std::runtime_error("xwd could not read the display");

    Magick::Image shot;
    shot.magick("XWD");
    shot.read(Magick::Blob(bytes.data(), bytes.size()));
    static_assert(sizeof(tavorin::Rgb) == 3);
    Image image;
    image.width = static_cast<int>(shot.columns());
    image.height = static_cast<int>(shot.rows());
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    shot.write(0, 0, image.width, image.height, "RGB", Magick::CharPixel, image.pixels.data());
    return image;
}

void savePng(const Image& image, const fs::path& path) {
    Magick::Image out(image.width, image.height, "RGB", Magick::CharPixel, image.pixels.data());
    out.magick("PNG");
    out.write(path.string());
}

}  // namespace e2e
