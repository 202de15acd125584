// The command line and the output planning, from argument vectors made of a
// small fixed set of options and names. Each input runs the whole converter
// in a fresh folder that holds pictures, a file, links (to a file, to
// nothing), a FIFO no process reads, a folder and, as root, a device; then
// checks that nothing changed there but the files the reports say were
// written, that no temporary file is left, and that the exit status the
// converter would give matches what it wrote. Input: each byte picks the
// next argument.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "convert/convert.h"
#include "image/decode_picture.h"
#include "invariants.h"
#include "options/options.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace tavorin;

constexpr const char* kWords[] = {
    // options and their values
    "-o", "-p", "-f", "-q", "--format", "cat", "text", "-j", "1", "2", "--name", "PIC", "-m", "colour",
    "--decode-limit", "5", "--optimise", "-", "--", "--preview", "--force",
    // names: pictures, files, links, a FIFO, a folder, a device, streams
    "a.bmp", "b.bmp", "./a.bmp", "old.txt", "a.txt", "b.txt", "link", "dangling", "fifo", "sub", "sub/x.txt",
    "devnull", "/dev/stdout", "/dev/fd/1", "p.png", "missing.bmp", "sub/../a.txt", "link-to-a.bmp", "a.cat"};
constexpr std::size_t kMaxArguments = 14;

// A 4 x 4 picture, dark and light: a program with statements.
std::string smallBmp() {
    std::string b = "BM";
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i) & 0xff);
    };
    put(54 + 48, 4), put(0, 4), put(54, 4), put(40, 4), put(4, 4), put(4, 4), put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int i = 0; i < 16; ++i) b += std::string(3, (i + i / 4) % 2 ? '\xff' : '\0');
    return b;
}

// What a folder holds: each entry's kind, and its bytes for a file, its
// target for a link.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        const fs::file_status status = e.symlink_status();
        if (fs::is_symlink(status)) {
            entries[name] = "link " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(status)) {
            entries[name] = "file " + test::readBytes(e.path());
        } else {
            entries[name] = "other " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return entries;
}

// A name as the folder lists it.
std::string inFolder(const std::string& path) { return fs::path(path).lexically_normal().string(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    cli::initDecoder(argc && *argc > 0 ? (*argv)[0] : "fuzz_options");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"tavorin-convert"};
    for (std::size_t i = 0; i < size && i < kMaxArguments; ++i) words.push_back(kWords[data[i] % std::size(kWords)]);

    char name[] = "/tmp/fuzz-options-XXXXXX";
    if (!mkdtemp(name)) return 0;
    const fs::path dir = name;
    const std::string bmp = smallBmp();
    test::writeBytes(dir / "a.bmp", bmp);
    test::writeBytes(dir / "b.bmp", bmp);
    test::writeBytes(dir / "old.txt", "old\r\n");
    test::writeBytes(dir / "b.txt", "theirs\r\n");
    fs::create_symlink("old.txt", dir / "link");
    fs::create_symlink("a.bmp", dir / "link-to-a.bmp");
    fs::create_symlink("nowhere", dir / "dangling");
    mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_directory(dir / "sub");
    if (geteuid() == 0) mknod((dir / "devnull").c_str(), S_IFCHR | 0666, makedev(1, 3));
    const auto before = snapshot(dir);

    // Standard output goes to a file beside the folder, the folder is the
    // working directory.
    const fs::path out = dir.string() + ".out";
    const int saved = dup(1), capture = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    dup2(capture, 1);

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const cli::Options options = cli::parse(static_cast<int>(words.size()), argv.data());
    int status = 0;
    std::set<std::string> written;
    if (options.end) {
        status = options.end->status;
    } else {
        bool allConverted = true;
        cli::run(options, [&](const cli::Report& report) {
            allConverted = report.ok && allConverted;
            bool wrote = false, failed = false;
            for (const auto& entry : report.entries) {
                failed = failed || std::holds_alternative<cli::Report::Failed>(entry);
                if (const auto* w = std::get_if<cli::Report::Written>(&entry)) {
                    wrote = true;
                    if (w->target != "-") written.insert(inFolder(w->target));
                    if (!w->preview.empty()) written.insert(inFolder(w->preview));
                }
            }
            // A picture's status is what became of its files.
            if (report.ok != wrote || report.ok == failed) fuzz::violation("a report's status and its files differ");
        });
        status = allConverted ? 0 : 1;
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(capture);
    fs::current_path(home);

    const auto after = snapshot(dir);
    for (const auto& [entry, what] : after) {
        if (entry.find(".tavorin-") != std::string::npos) fuzz::violation("a temporary file is left", entry);
        const auto was = before.find(entry);
        const bool changed = was == before.end() || was->second != what;
        if (changed && !written.count(entry)) fuzz::violation("changed without being reported written", entry);
    }
    for (const auto& [entry, what] : before)
        if (!after.count(entry)) fuzz::violation("an entry is gone", entry);
    // What a report says was written is there, as a file or what it was.
    for (const std::string& file : written)
        if (file.rfind("/dev/", 0) != 0 && !after.count(file) && !fs::exists(dir / file))
            fuzz::violation("reported written, not there", file);
    if (options.end && after != before) fuzz::violation("a usage error changed the folder");
    if (status > 2) fuzz::violation("exit status", std::to_string(status));

    fs::remove_all(dir);
    fs::remove(out);
    return 0;
}
