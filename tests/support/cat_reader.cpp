#include "cat_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "program_reader.h"

namespace tavorin::test {

namespace {

// The token list of the GRAPH 65 family: name, whether a blank belongs to
// the token (it takes arguments), stored size in bytes.
struct Word {
    std::string_view name;
    bool blank;
    std::size_t bytes;
};

constexpr std::array<Word, 16> kWords{{
    {"F-Line", true, 2},    {"Plot", true, 1},      {"PlotOn", true, 2},    {"PxlOn", true, 2},
    {"Blue", true, 2},      {"Orange", true, 2},    {"Green", true, 2},     {"Cls", false, 1},
    {"ClrGraph", false, 2}, {"ViewWindow", true, 1}, {"AxesOff", false, 2}, {"CoordOff", false, 2},
    {"LabelOff", false, 2}, {"GridOff", false, 2},  {"StoPict", true, 2},   {"RclPict", true, 2},
}};

// The header lines of a program record, in order; Capacity and File Name
// carry values.
constexpr std::array<std::string_view, 13> kHeader{{
    "%Header Record", "Format:TXT", "Communication SW:0", "Data Type:PG", "Capacity:", "File Name:",
    "Group Name:", "Password:", "Option1:NL", "Option2:", "Option3:", "Option4:", "%Data Record",
}};

std::string spelt(const Word& w, bool cat) {
    return (cat ? "\\" : "") + std::string(w.name) + (w.blank ? " " : "");
}

// The longest spelling that starts s, so that "Plot" never takes "PlotOn".
const Word* matchWord(std::string_view s, bool cat) {
    const Word* best = nullptr;
    for (const Word& w : kWords) {
        const std::string spelling = spelt(w, cat);
        if (s.substr(0, spelling.size()) == spelling && (!best || spelling.size() > spelt(*best, cat).size()))
            best = &w;
    }
    return best;
}

// Plain decimal numbers separated by commas, each stored as its characters.
std::string readNumbers(std::string_view s, CalcLine& line) {
    line.storedSize += s.size();
    while (!s.empty()) {
        std::size_t len = 0;
        while (len < s.size() && s[len] >= '0' && s[len] <= '9') ++len;
        if (len == 0) return "expected a number at \"" + std::string(s) + "\"";
        if (len > 1 && s[0] == '0') return "a leading zero";
        if (len > 6) return "a number too long";
        line.numbers.push_back(std::stoi(std::string(s.substr(0, len))));
        s.remove_prefix(len);
        if (s.empty()) break;
        if (s[0] != ',') return "expected a comma at \"" + std::string(s) + "\"";
        s.remove_prefix(1);
        if (s.empty()) return "a comma at the end";
    }
    return {};
}

}  // namespace

// Tokens first, then the numbers; an empty line is refused.
std::string readLine(std::string_view s, bool cat, CalcLine& line) {
    if (s.empty()) return "an empty line";
    while (!s.empty() && (cat ? s[0] == '\\' : (s[0] < '0' || s[0] > '9'))) {
        const Word* w = matchWord(s, cat);
        if (!w) return "unknown token at \"" + std::string(s.substr(0, 20)) + "\"";
        line.tokens.emplace_back(w->name);
        line.storedSize += w->bytes;
        s.remove_prefix(spelt(*w, cat).size());
    }
    return readNumbers(s, line);
}

namespace {

bool isName(std::string_view name) {
    return !name.empty() && name.size() <= 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A view window: Xmin, Xmax, Xscale, Ymin, Ymax, Yscale.
struct Window {
    int xmin, xmax, ymin, ymax;
};

// The screen's pixel for graph point (x, y): columns 1..127 left to right
// over Xmin..Xmax, rows 1..63 top to bottom over Ymax..Ymin.
std::string toPixel(const Window& w, int x, int y, int& column, int& row) {
    const long cx = static_cast<long>(x - w.xmin) * (kScreenColumns - 1);
    const long ry = static_cast<long>(w.ymax - y) * (kScreenRows - 1);
    if (cx % (w.xmax - w.xmin) != 0 || ry % (w.ymax - w.ymin) != 0)
        return "(" + std::to_string(x) + "," + std::to_string(y) + ") falls between pixels";
    column = 1 + static_cast<int>(cx / (w.xmax - w.xmin));
    row = 1 + static_cast<int>(ry / (w.ymax - w.ymin));
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows)
        return "(" + std::to_string(x) + "," + std::to_string(y) + ") falls off the screen";
    return {};
}

}  // namespace

std::vector<std::string_view> splitCrLfLines(std::string_view text, std::string& error) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            error = "line " + std::to_string(lines.size() + 1) + ": not ended by CR LF";
            return {};
        }
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            error = "line " + std::to_string(lines.size() + 1) + ": a stray CR or LF";
            return {};
        }
        lines.push_back(line);
        text.remove_prefix(end + 2);
    }
    return lines;
}

std::string CalcLine::text() const {
    std::string out;
    for (const std::string& t : tokens) {
        const auto w = std::find_if(kWords.begin(), kWords.end(), [&](const Word& word) { return word.name == t; });
        out += spelt(*w, false);
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? "," : "") + std::to_string(numbers[i]);
    return out;
}

std::size_t storedSize(const std::vector<CalcLine>& lines) {
    std::size_t size = lines.empty() ? 0 : lines.size() - 1;
    for (const CalcLine& l : lines) size += l.storedSize;
    return size;
}

CatFile readCatFile(std::string_view file) {
    CatFile out;
    const std::vector<std::string_view> lines = splitCrLfLines(file, out.error);
    if (!out) return out;
    std::set<std::string> names;
    std::size_t at = 0;
    auto fault = [&](const std::string& why) {
        out.error = "line " + std::to_string(at + 1) + ": " + why;
        return out;
    };
    if (lines.empty()) return fault("no record");
    while (at < lines.size()) {
        CatRecord record;
        std::string capacity;
        for (const std::string_view want : kHeader) {
            if (at >= lines.size()) return fault("the file ends inside a header");
            const std::string_view line = lines[at];
            const bool valued = want == "Capacity:" || want == "File Name:";
            if (valued ? line.substr(0, want.size()) != want : line != want)
                return fault("expected \"" + std::string(want) + "\", found \"" + std::string(line) + "\"");
            if (want == "Capacity:") capacity = line.substr(want.size());
            if (want == "File Name:") record.name = line.substr(want.size());
            ++at;
        }
        if (capacity.empty() || capacity.size() > 6 ||
            !std::all_of(capacity.begin(), capacity.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fault("Capacity \"" + capacity + "\" is not a number");
        record.capacity = std::stoul(capacity);
        if (!isName(record.name)) return fault("program name \"" + record.name + "\" is not 1-8 of A-Z, 0-9");
        if (!names.insert(record.name).second) return fault("program name " + record.name + " used twice");
        for (;; ++at) {
            if (at >= lines.size()) return fault("the file ends before %End");
            if (lines[at] == "%End") break;
            CalcLine line;
            if (const std::string why = readLine(lines[at], true, line); !why.empty()) return fault(why);
            record.lines.push_back(std::move(line));
        }
        ++at;
        const std::size_t want = storedSize(record.lines) + 3;
        if (record.capacity != want)
            return fault(record.name + ": Capacity " + std::to_string(record.capacity) + ", the program needs " +
                         std::to_string(want));
        out.records.push_back(std::move(record));
    }
    return out;
}

std::vector<CalcLine> readTextProgram(std::string_view text, std::string& error) {
    std::vector<CalcLine> out;
    const std::vector<std::string_view> lines = splitCrLfLines(text, error);
    for (std::size_t i = 0; i < lines.size() && error.empty(); ++i) {
        CalcLine line;
        if (const std::string why = readLine(lines[i], false, line); !why.empty())
            error = "line " + std::to_string(i + 1) + ": " + why;
        out.push_back(std::move(line));
    }
    return out;
}

Run runProgram(const std::vector<CalcLine>& lines, ScreenGrid& grid) {
    grid = ScreenGrid{};
    Run run;
    bool cleared = false;
    std::set<std::string> off;
    std::optional<Window> window;  // unset: unknown, or reset by ClrGraph
    for (std::size_t i = 0; i < lines.size() && run.error.empty(); ++i) {
        const CalcLine& line = lines[i];
        std::vector<std::string> t = line.tokens;
        const std::vector<int>& n = line.numbers;
        auto fault = [&](const std::string& why) { run.error = "line " + std::to_string(i + 1) + ": " + why; };

        ColourCode colour = kBlue;
        if (!t.empty() && (t[0] == "Blue" || t[0] == "Green" || t[0] == "Orange")) {
            colour = t[0] == "Green" ? kGreen : t[0] == "Orange" ? kOrange : kBlue;
            t.erase(t.begin());
            if (t.size() != 1 || (t[0] != "F-Line" && t[0] != "PlotOn")) {
                fault("a colour prefix takes F-Line or PlotOn");
                continue;
            }
        }
        if (t.size() != 1) {
            fault("expected one command");
            continue;
        }
        const std::string& command = t[0];
        const bool setting = command == "ClrGraph" || command == "Cls" || command == "AxesOff" ||
                             command == "GridOff" || command == "LabelOff" || command == "CoordOff";
        if (setting) {
            if (!n.empty()) fault(command + " takes no number");
            if (command == "ClrGraph") window.reset();
            if (command == "ClrGraph" || command == "Cls") {
                grid = ScreenGrid{};
                cleared = true;
            } else {
                off.insert(command);
            }
            continue;
        }
        if (command == "StoPict") {
            if (n.size() != 1 || n[0] < 1 || n[0] > 6) fault("StoPict takes a Picture memory, 1 to 6");
            run.storedPicture = n.empty() ? 0 : n[0];
            continue;
        }
        if (command == "ViewWindow") {
            if (n.size() != 6 || n[1] <= n[0] || n[4] <= n[3]) {
                fault("ViewWindow takes Xmin,Xmax,Xscale,Ymin,Ymax,Yscale with Xmin < Xmax, Ymin < Ymax");
                continue;
            }
            window = Window{n[0], n[1], n[3], n[4]};
            continue;
        }
        const bool point = command == "Plot" || command == "PlotOn";
        if (!point && command != "F-Line") {
            fault(command + " is not a drawing statement this reader runs");
            continue;
        }
        if (n.size() != (point ? 2u : 4u)) {
            fault(command + " takes " + (point ? "x,y" : "x1,y1,x2,y2"));
            continue;
        }
        if (!cleared) fault("drawn on a screen not cleared first");
        else if (off.size() != 4) fault("drawn with the axes, grid, labels or coordinates maybe on");
        else if (!window) fault("drawn without a view window set since the last ClrGraph");
        if (!run.error.empty()) continue;

        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        std::string why = toPixel(*window, n[0], n[1], c1, r1);
        if (why.empty()) why = point ? (c2 = c1, r2 = r1, std::string()) : toPixel(*window, n[2], n[3], c2, r2);
        if (!why.empty()) {
            fault(why);
            continue;
        }
        if (command == "Plot") ++run.plots;
        const Statement s{colour, std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
        std::string drawError;
        if (!drawStatements({s}, grid, &drawError)) fault(drawError);
    }
    return run;
}

}  // namespace tavorin::test
