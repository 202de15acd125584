// A command storm: 2,000 commands sent to the main window in a random order
// (WM_COMMAND posted with ids 199 to 206 and any notification code, clicks on
// every button, both mode buttons included), the open and save dialogs that
// they open answered at random (cancelled, or confirmed with good pictures,
// files that do not load, new and existing code files, missing folders), and
// the message boxes closed at random, often with others still open (they have
// no owner, so the main window takes commands while they are up, and its
// commands then run inside their wait). Nothing may crash or hang, every box
// must say what the program's state allows, every code file written must hold
// the program of the picture shown in the mode checked, and afterwards the
// program must still convert a picture exactly as tavorin-convert does.
//
// A refresh reads the whole window back pixel by pixel, which takes seconds
// under Wine, and every box takes a moment to close; so most commands are the
// ones that do nothing (199, 206) or open a box, and the refreshing ones and
// the dialogs come at a lower rate, which keeps the storm to a few minutes.
//
// The storm comes in two shards of 1,000 commands, each its own run of the
// program with its own seed (the base seed plus the shard's number, so the
// first shard is the first half of the storm of the base seed), which ctest
// runs side by side; what the shards did together is checked by
// CommandStormShards.TogetherTheyDidWhatTheStormIsFor, which runs after them.
//
// The base seed is fixed and printed; TAVORIN_STORM_SEED picks another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app_test.h"
#include "conversion_checks.h"
#include "modal_windows.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

constexpr std::uint32_t kDefaultSeed = 652026;
constexpr int kShards = 2;
constexpr int kCommandsPerShard = 1000;

constexpr unsigned kWmCommand = 0x0111;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;
constexpr int kMessageTextId = 0xFFFF;
constexpr int kMaxBoxes = 4;

// Chances per command of the kinds that take time; the rest do nothing.
constexpr double kRefreshing = 0.008;
constexpr double kOpeningDialog = 0.01;
constexpr double kOpeningBox = 0.02;

std::uint32_t stormSeed() {
    if (const char* s = std::getenv("TAVORIN_STORM_SEED"); s && *s) return static_cast<std::uint32_t>(std::stoul(s));
    return kDefaultSeed;
}

// Line 2 of the About box, which the storm uses to tell that box apart.
const std::string kAboutLine2 = "Utilitaire de programmation pour Casio(R) GRAPH 65." + std::string(13, ' ');

// What the storm is for: each of these happens in it at least once.
constexpr const char* kPurposes[] = {"clicked 204",           "clicked 205",        "open dialog: cancelled",
                                     "loaded a picture",      "refused a file",     "save dialog: cancelled",
                                     "code files checked",    "save dialog: replaced", "box: About",
                                     "box: no picture yet",   "box: cannot load"};
constexpr const char* kNested = "a box opened while another was open";

struct StormFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Storm {
public:
    Storm(Tavorin& app, std::uint32_t seed) : app_(app), random_(seed), folder_(app.folder()) {
        log_.open(folder_ / "storm.log");
        log_ << "seed " << seed << "\n";
        // Pictures whose pixels the window shows unchanged (127 x 63).
        goodPictures_ = {{folder_ / "shapes.bmp", shapesPicture()},
                         {folder_ / "edge-colours.bmp", edgeColoursPicture()},
                         {TAVORIN_SAMPLE, readPicture(TAVORIN_SAMPLE)}};
        writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, folder_ / "shapes.bmp");
        writeBmp(toImage(edgeColoursPicture()), BmpLayout::Palette8, folder_ / "edge-colours.bmp");
        // Names that the dialog accepts and that do not load.
        std::ofstream(folder_ / "notes.bmp", std::ios::binary) << "not a picture\r\n";
        std::ofstream(folder_ / "empty.bmp", std::ios::binary);
        badPictures_ = {folder_ / "notes.bmp", folder_ / "empty.bmp", folder_ / "missing.bmp"};
        existingCode_ = folder_ / "existing.txt";
        existingBytes_ = "an earlier program\r\n";
        std::ofstream(existingCode_, std::ios::binary) << existingBytes_;
    }

    void run(int commands) {
        try {
            while (sent_ < commands) step(commands);
            settle();
        } catch (const std::exception& e) {
            throw StormFailure(std::string(e.what()) + "\nafter " + std::to_string(sent_) + " commands; last steps:\n" +
                               recent());
        }
    }

    int count(const std::string& what) const {
        const auto it = counts_.find(what);
        return it == counts_.end() ? 0 : it->second;
    }
    int deepest() const { return deepest_; }

    std::string summary() const {
        std::ostringstream out;
        out << sent_ << " commands:";
        for (const auto& [what, n] : counts_) out << "\n  " << what << ": " << n;
        out << "\n  most boxes open at once: " << deepest_;
        return out.str();
    }

private:
    // ---- one step -----------------------------------------------------------

    void step(int commands) {
        const auto open = look();
        std::vector<ModalWindow> boxes, dialogs, questions;
        for (const ModalWindow& w : open) {
            if (w.kind == ModalKind::ProgramBox) boxes.push_back(w);
            if (w.kind == ModalKind::OpenDialog || w.kind == ModalKind::SaveDialog) dialogs.push_back(w);
            if (w.kind == ModalKind::DialogQuestion) questions.push_back(w);
        }
        deepest_ = std::max(deepest_, static_cast<int>(boxes.size()));

        if (!questions.empty()) return answerQuestion(questions.front());
        if (!dialogs.empty()) {
            // An earlier box stays enabled while the dialog is up.
            if (!boxes.empty() && chance(0.2)) return closeBox(boxes);
            return answerDialog(dialogs.front());
        }
        if (!app_.driver().info(app_.main()).enabled) {
            // A dialog that has only just opened or closed.
            if (++disabledLooks_ > 3)
                throw std::runtime_error("the main window is disabled with no dialog open: " + describe(open));
            sync();
            return;
        }
        disabledLooks_ = 0;
        if (static_cast<int>(boxes.size()) >= kMaxBoxes || (!boxes.empty() && chance(0.1))) return closeBox(boxes);
        sendCommands(commands);
    }

    // What is open, checked against what the program may show.
    std::vector<ModalWindow> look() {
        auto open = modalWindows(app_);
        for (const ModalWindow& w : open) {
            if (w.kind == ModalKind::Unknown) throw std::runtime_error("an unexpected window is open: " + describe(open));
            if (w.kind != ModalKind::ProgramBox || !seenBoxes_.insert(w.hwnd).second) continue;
            checkNewBox(w);
        }
        return open;
    }

    void checkNewBox(const ModalWindow& box) {
        const std::string said = app_.driver().info(app_.driver().item(box.hwnd, kMessageTextId)).text;
        if (said == text::kNoPicture) {
            if (loaded_) throw std::runtime_error("the no-picture box opened after a picture had loaded");
            ++counts_["box: no picture yet"];
        } else if (said == text::kCannotLoad) {
            if (refusalsDue_ == 0) throw std::runtime_error("a load error box with no file to refuse");
            --refusalsDue_;
            ++counts_["box: cannot load"];
        } else if (said.find("\n" + kAboutLine2 + "\n") != std::string::npos) {
            ++counts_["box: About"];
        } else {
            throw std::runtime_error("a box says \"" + said + "\"");
        }
        note("    box " + box.hwnd + " opened: " + said.substr(0, 20));
    }

    // ---- commands to the main window ---------------------------------------

    enum class Kind { Nothing, Box, Dialog, Refresh };

    Kind pickKind() {
        const double r = uniform();
        if (r < kRefreshing) return Kind::Refresh;
        if (r < kRefreshing + kOpeningDialog) return Kind::Dialog;
        if (r < kRefreshing + kOpeningDialog + kOpeningBox) return Kind::Box;
        return Kind::Nothing;
    }

    // The commands of a kind in the program's present state.
    std::vector<int> idsOf(Kind kind) const {
        switch (kind) {
        case Kind::Nothing: return {199, 206};
        case Kind::Box: return loaded_ ? std::vector<int>{ID_ABOUT} : std::vector<int>{ID_ABOUT, ID_CREATE_CODE, ID_REFRESH};
        case Kind::Dialog: return loaded_ ? std::vector<int>{ID_LOAD_IMAGE, ID_CREATE_CODE} : std::vector<int>{ID_LOAD_IMAGE};
        case Kind::Refresh: return loaded_ ? std::vector<int>{ID_MONOCHROME, ID_COLOUR, ID_REFRESH} : std::vector<int>{ID_MONOCHROME, ID_COLOUR};
        }
        return {};
    }

    int pick(const std::vector<int>& v) { return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(random_)]; }

    // A few commands in a row, each posted or, where there is a button for
    // it, clicked. The program takes posted ones one after the other, inside
    // whatever box an earlier one opened. A click is a sent message, which
    // would overtake the posted ones, so those are waited for first. One that
    // opens a dialog ends the row: the main window takes no input under it.
    void sendCommands(int commands) {
        const int length = std::min(std::uniform_int_distribution<int>(1, 8)(random_), commands - sent_);
        for (int i = 0; i < length; ++i) {
            const Kind kind = pickKind();
            const int id = pick(idsOf(kind));
            if (kind != Kind::Nothing && chance(0.5)) {
                flushPosted();
                click(id);
            } else {
                post(id);
            }
            if (kind == Kind::Dialog) break;
        }
        flushPosted();
    }

    void post(int id) {
        // The notification code and lParam are never looked at.
        const unsigned code = chance(0.5) ? 0u : std::uniform_int_distribution<unsigned>(0, 0xFFFF)(random_);
        const unsigned lparam = chance(0.5) ? 0u : static_cast<unsigned>(random_());
        app_.driver().must("post " + app_.main() + " " + std::to_string(kWmCommand) + " " +
                           std::to_string((code << 16) | static_cast<unsigned>(id)) + " " + std::to_string(lparam));
        posted_ += " " + std::to_string(id) + (code ? "/" + std::to_string(code) : "");
        ++pending_;
        ++sent_;
        ++counts_["posted " + std::to_string(id)];
    }

    // Each sync is answered once the program has taken one more message.
    void flushPosted() {
        if (pending_ == 0) return;
        note("post" + posted_);
        for (int i = 0; i <= pending_; ++i) sync();
        settleOpening();
        posted_.clear();
        pending_ = 0;
    }

    void click(int id) {
        note("click " + std::to_string(id));
        app_.driver().click(app_.control(id));
        ++sent_;
        ++counts_["clicked " + std::to_string(id)];
        sync();
        settleOpening();
    }

    // A box or dialog becomes visible once its loop has nothing else to do.
    void settleOpening() {
        sync();
        sync();
    }

    // ---- the program's boxes -----------------------------------------------

    void closeBox(const std::vector<ModalWindow>& boxes) {
        // Mostly the newest; an older one closes at once but its call returns
        // only after the newer ones.
        const ModalWindow& box =
            chance(0.7) ? boxes.front() : boxes[std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(random_)];
        note("close box " + box.hwnd);
        app_.driver().click(app_.driver().item(box.hwnd, IDOK));
        ++counts_["boxes closed"];
        sync();
        settleOpening();
    }

    // ---- the file dialogs ----------------------------------------------------

    void answerDialog(const ModalWindow& dialog) {
        const bool open = dialog.kind == ModalKind::OpenDialog;
        if (!answered_.count(dialog.hwnd)) {
            answered_.insert(dialog.hwnd);
            // Every dialog opens with an empty file name.
            const std::string shown = app_.fileNameShown(dialog.hwnd);
            if (!shown.empty()) throw std::runtime_error("a dialog opened with the name \"" + shown + "\"");
            ++counts_[open ? "open dialogs" : "save dialogs"];
        }
        // Open: cancel, a good picture, a file that does not load, a missing
        // folder. Save: cancel, a new file, the existing file, a missing folder.
        const int answer = choose(open ? openAnswers_ : saveAnswers_, {0.25, 0.45, 0.22, 0.08});
        if (answer == 0) {
            note(std::string("cancel ") + (open ? "open" : "save") + " dialog");
            ++counts_[open ? "open dialog: cancelled" : "save dialog: cancelled"];
            return finishDialog(dialog, IDCANCEL, [] {});
        }
        if (answer == 3) return typeMissingFolder(dialog);
        if (open) {
            if (answer == 1) {
                const auto& good = goodPictures_[std::uniform_int_distribution<std::size_t>(0, 2)(random_)];
                const fs::path path = good.first;
                const tavorin::Picture* picture = &good.second;
                note("open " + path.filename().string());
                ++counts_["loaded a picture"];
                app_.driver().setText(app_.driver().fileNameBox(dialog.hwnd), windowsPath(path));
                return finishDialog(dialog, IDOK, [this, picture, path] {
                    loaded_ = true;
                    shown_ = picture;
                    const auto view = expectedView(*picture, checkedMode());
                    if (!showsView(app_, *view, "storm-loaded"))
                        throw std::runtime_error("the window does not show " + path.filename().string());
                });
            }
            const fs::path& bad = badPictures_[std::uniform_int_distribution<std::size_t>(0, badPictures_.size() - 1)(random_)];
            note("open " + bad.filename().string());
            ++counts_["refused a file"];
            ++refusalsDue_;
            app_.driver().setText(app_.driver().fileNameBox(dialog.hwnd), windowsPath(bad));
            return finishDialog(dialog, IDOK, [this, bad] {
                look();
                if (refusalsDue_ != 0) throw std::runtime_error("no load error box for " + bad.filename().string());
            });
        }
        if (answer == 2) {
            note("save over existing.txt");
            ++counts_["save dialog: existing file"];
            app_.driver().setText(app_.driver().fileNameBox(dialog.hwnd), windowsPath(existingCode_));
            pressOk(dialog);  // the dialog asks first
            return;
        }
        const fs::path code = folder_ / ("code-" + std::to_string(++saves_) + ".txt");
        note("save " + code.filename().string());
        ++counts_["save dialog: new file"];
        app_.driver().setText(app_.driver().fileNameBox(dialog.hwnd), windowsPath(code));
        finishDialog(dialog, IDOK, [this, code] { checkWritten(code); });
    }

    void typeMissingFolder(const ModalWindow& dialog) {
        note("type a missing folder");
        ++counts_["dialog: missing folder"];
        app_.driver().setText(app_.driver().fileNameBox(dialog.hwnd),
                              windowsPath(folder_ / "no-such-folder" / "x.bmp"));
        pressOk(dialog);
        if (fs::exists(folder_ / "no-such-folder")) throw std::runtime_error("a missing folder was created");
    }

    void pressOk(const ModalWindow& dialog) {
        app_.driver().click(app_.driver().item(dialog.hwnd, IDOK));
        sync();
        settleOpening();
    }

    // Presses a button that ends the dialog; once it has gone and the command
    // has run to its end, `then` checks the outcome.
    template <class Then>
    void finishDialog(const ModalWindow& dialog, int button, Then then) {
        app_.driver().click(app_.driver().item(dialog.hwnd, button));
        sync();
        if (!app_.driver().gone(dialog.hwnd, 60s)) throw std::runtime_error("the dialog " + dialog.hwnd + " did not close");
        sync();
        settleOpening();
        then();
    }

    // The question whether to replace a file, or the dialog's warning that a
    // folder does not exist.
    void answerQuestion(const ModalWindow& question) {
        const bool replace = app_.driver().ask("item " + question.hwnd + " " + std::to_string(IDYES)).rfind("ok", 0) == 0;
        if (!replace) {
            note("close the dialog's warning");
            app_.driver().click(app_.driver().item(question.hwnd, IDOK));
            sync();
            settleOpening();
            return;
        }
        const Hwnd saveDialog = question.info.owner;
        if (choose(replaceAnswers_, {0.6, 0.4}) == 1) {
            note("do not replace");
            ++counts_["save dialog: not replaced"];
            app_.driver().click(app_.driver().item(question.hwnd, IDNO));
            sync();
            settleOpening();
            if (readFile(existingCode_) != existingBytes_) throw std::runtime_error("existing.txt changed without a yes");
            return;
        }
        note("replace");
        ++counts_["save dialog: replaced"];
        app_.driver().click(app_.driver().item(question.hwnd, IDYES));
        sync();
        if (!app_.driver().gone(saveDialog, 60s)) throw std::runtime_error("the save dialog did not close");
        sync();
        settleOpening();
        checkWritten(existingCode_);
        existingBytes_ = readFile(existingCode_);
    }

    // A confirmed save writes the grid of the last refresh: the picture
    // shown, in the mode that its button shows checked.
    void checkWritten(const fs::path& code) {
        if (!shown_) throw std::runtime_error("a code file was written before any picture");
        const std::string want = expectedProgram(*shown_, checkedMode());
        if (!fs::exists(code)) throw std::runtime_error(code.filename().string() + " was not written");
        if (readFile(code) != want)
            throw std::runtime_error(code.filename().string() + " does not hold the program of the picture shown");
        ++counts_["code files checked"];
    }

    DisplayMode checkedMode() {
        return app_.driver().info(app_.control(ID_COLOUR)).check == 1 ? DisplayMode::Colour : DisplayMode::Monochrome;
    }

    // ---- the end ---------------------------------------------------------------

    // Closes whatever is still open: questions, dialogs, then the boxes.
    void settle() {
        note("settle");
        for (int i = 0; i < 100; ++i) {
            const auto open = look();
            if (open.empty()) return;
            const ModalWindow& top = open.front();
            switch (top.kind) {
            case ModalKind::DialogQuestion:
                app_.driver().click(app_.driver().item(
                    top.hwnd, app_.driver().ask("item " + top.hwnd + " " + std::to_string(IDNO)).rfind("ok", 0) == 0
                                  ? IDNO
                                  : IDOK));
                break;
            case ModalKind::OpenDialog:
            case ModalKind::SaveDialog:
                answered_.insert(top.hwnd);
                finishDialog(top, IDCANCEL, [] {});
                continue;
            default:
                app_.driver().click(app_.driver().item(top.hwnd, IDOK));
            }
            sync();
            settleOpening();
        }
        throw std::runtime_error("windows still open after the storm: " + describe(modalWindows(app_)));
    }

    // ---- plumbing --------------------------------------------------------------

    // Waits until the program takes a message again; a program that does not
    // within minutes hangs, one whose window has gone has ended.
    void sync() {
        const std::string answer = app_.driver().ask("sync " + app_.main() + " 170000");
        if (answer.rfind("ok", 0) == 0) return;
        if (app_.driver().ask("info " + app_.main()).rfind("ok", 0) != 0)
            throw std::runtime_error("the main window has gone: the program ended");
        throw std::runtime_error("the program hangs: " + answer);
    }

    // One of the answers by weight; every other time, though, the one given
    // least so far, so that a few dozen dialogs see each answer.
    int choose(std::vector<int>& given, const std::vector<double>& weights) {
        given.resize(weights.size());
        int answer = 0;
        if (chance(0.5)) {
            answer = static_cast<int>(std::min_element(given.begin(), given.end()) - given.begin());
        } else {
            double r = uniform();
            while (answer + 1 < static_cast<int>(weights.size()) && r >= weights[static_cast<std::size_t>(answer)])
                r -= weights[static_cast<std::size_t>(answer++)];
        }
        ++given[static_cast<std::size_t>(answer)];
        return answer;
    }

    bool chance(double p) { return uniform() < p; }
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

    void note(const std::string& line) {
        const auto t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        std::ostringstream s;
        s.setf(std::ios::fixed);
        s.precision(1);
        s << t << "s #" << sent_ << " " << line;
        log_ << s.str() << "\n";
        log_.flush();
        recent_.push_back(s.str());
        if (recent_.size() > 25) recent_.pop_front();
    }

    std::string recent() const {
        std::string out;
        for (const auto& l : recent_) out += "  " + l + "\n";
        return out;
    }

    Tavorin& app_;
    std::mt19937 random_;
    fs::path folder_;
    std::ofstream log_;
    std::deque<std::string> recent_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    std::vector<std::pair<fs::path, tavorin::Picture>> goodPictures_;
    std::vector<fs::path> badPictures_;
    fs::path existingCode_;
    std::string existingBytes_;

    int sent_ = 0, saves_ = 0, deepest_ = 0, disabledLooks_ = 0;
    int refusalsDue_ = 0;
    bool loaded_ = false;
    std::string posted_;
    int pending_ = 0;
    const tavorin::Picture* shown_ = nullptr;
    std::set<Hwnd> seenBoxes_, answered_;
    std::vector<int> openAnswers_, saveAnswers_, replaceAnswers_;
    std::map<std::string, int> counts_;
};

class CommandStorm : public AppTest, public ::testing::WithParamInterface<int> {};

// Where a shard writes what its storm did, one "what=count" a line.
fs::path countsFile(int shard) {
    return fs::path(TAVORIN_E2E_WORK) / ("Shards_CommandStorm.NoCrashNoHangAndTheProgramStillConverts_" +
                                         std::to_string(shard)) / "counts.txt";
}

TEST_P(CommandStorm, NoCrashNoHangAndTheProgramStillConverts) {
    const std::uint32_t seed = stormSeed() + static_cast<std::uint32_t>(GetParam());
    std::cout << "command storm seed " << seed << " (TAVORIN_STORM_SEED=" << stormSeed() << " repeats the shards)"
              << std::endl;
    RecordProperty("seed", std::to_string(seed));
    app->moveAside();

    const auto started = std::chrono::steady_clock::now();
    Storm storm(*app, seed);
    try {
        storm.run(kCommandsPerShard);
    } catch (const StormFailure& e) {
        FAIL() << e.what() << "\n(the whole storm is in " << (app->folder() / "storm.log").string() << ")";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << storm.summary() << "\n  " << static_cast<int>(seconds) << " s" << std::endl;

    const auto open = modalWindows(*app);
    ASSERT_TRUE(open.empty()) << describe(open);
    std::ofstream counts(countsFile(GetParam()));
    for (const char* what : kPurposes) counts << what << "=" << storm.count(what) << "\n";
    counts << kNested << "=" << (storm.deepest() >= 2 ? 1 : 0) << "\n";

    std::mt19937 last(seed);
    const DisplayMode mode = last() % 2 ? DisplayMode::Colour : DisplayMode::Monochrome;
    expectStillConverts(*app, TAVORIN_SAMPLE, mode, app->folder() / "after-the-storm.txt");
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandStorm, ::testing::Range(0, kShards));

// The storm did what it is for, its shards together. Another seed may miss a
// case, which is then only reported.
TEST(CommandStormShards, TogetherTheyDidWhatTheStormIsFor) {
    std::map<std::string, int> total;
    for (int shard = 0; shard < kShards; ++shard) {
        std::ifstream in(countsFile(shard));
        ASSERT_TRUE(in) << "no " << countsFile(shard) << ": shard " << shard << " did not finish";
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) total[line.substr(0, eq)] += std::stoi(line.substr(eq + 1));
        }
    }
    std::vector<std::string> missed;
    for (const char* what : kPurposes)
        if (total[what] == 0) missed.push_back(what);
    if (total[kNested] == 0) missed.push_back(kNested);
    for (const std::string& what : missed) {
        if (stormSeed() == kDefaultSeed)
            ADD_FAILURE() << "the storm had no " << what;
        else
            std::cout << "this seed's storm had no " << what << std::endl;
    }
}

}  // namespace
}  // namespace e2e
