/*
 * Drives one Tavorin.exe process from start to exit, turning a user's actions into driver calls
 * followed by a wait until the main window takes messages again. The constructor starts the driver
 * before the program, and the later methods rely on main_, the window found there. openDialog
 * hands out a handle that confirm, confirmReplace or cancel then finish by way of clickToClose;
 * load and saveCode chain these steps. A dialog that fails to open or close in time raises an
 * exception, while close and messageBox return an empty optional on timeout.
 */
#include "tavorin_app.h"

#include <gtest/gtest.h>

namespace e2e {

namespace {
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6;
constexpr int kMessageTextId = 0xFFFF;
}  // namespace

Tavorin::Tavorin(const std::string& name) : Tavorin(workFolder(name)) {}

Tavorin::Tavorin(const fs::path& folder) : folder_(folder) {
    for (const char* file : {TAVORIN_E2E_PROGRAM, TAVORIN_E2E_DRIVER})
        if (!fs::exists(file))
            throw std::runtime_error(std::string("no ") + file + ": build the Windows program first (make windows)");
    driver_ = std::make_unique<Driver>(folder_);
    // The search below goes by class alone, so a window left open by another run would be taken
    // for the one started here.
    if (driver_->count("TAVORIN", "*") != 0) throw std::runtime_error("a Tavorin window is already open in the session");
    program_ = startInSession({TAVORIN_E2E_PROGRAM}, folder_, folder_ / "program.log", false);
    const auto found = driver_->find("TAVORIN", "*", kStateTimeout);
    if (!found) throw std::runtime_error("Tavorin.exe opened no window of class TAVORIN in time");
    main_ = *found;
    // Once it takes messages, start-up is over.
    driver_->wait(main_);
}

Tavorin::~Tavorin() {
    // A zero wait only polls: a test may already have ended the program through close().
    if (!program_->wait(0ms)) {
        // A destructor must not let an exception out, or the whole test run would terminate; a
        // failed close falls through to the timed wait and kill.
        try {
            driver_->close(main_);
        } catch (const std::exception&) {
        }
        if (!program_->wait(10s)) program_->kill();
    }
}

Hwnd Tavorin::control(int id) { return driver_->item(main_, id); }

std::optional<int> Tavorin::close() {
    driver_->close(main_);
    const auto exit = program_->wait(kStateTimeout);
    if (!exit) return std::nullopt;
    return exit->code();
}

std::pair<int, int> Tavorin::clientOrigin() {
    const WindowInfo w = driver_->info(main_);
    return {w.client.x, w.client.y};
}

void Tavorin::moveAside() {
    driver_->move(main_, 0, 0);
    driver_->wait(main_);
}

// The click goes to the button, but the wait is on the main window, whose thread carries out the
// command.
std::chrono::microseconds Tavorin::press(int id) { return driver_->clickAndWait(control(id), main_); }

Hwnd Tavorin::openDialog(int id, const std::string& title) {
    press(id);
    const auto dialog = driver_->find("#32770", main_, kStateTimeout, title);
    if (!dialog) throw std::runtime_error("no dialog \"" + title + "\" opened");
    return *dialog;
}

std::string Tavorin::fileNameShown(const Hwnd& dialog) { return driver_->info(driver_->fileNameBox(dialog)).text; }

// A click in a modal window may be answered inside that window's own loop,
// which then ends: the command goes on only after it has gone, so the wait
// for the program starts from there.
void Tavorin::clickToClose(const Hwnd& modal, int buttonId, bool mustClose) {
    driver_->clickAndWait(driver_->item(modal, buttonId), main_);
    // With mustClose false the modal window may stay open, as a save dialog does while it asks
    // about replacing a file.
    if (mustClose && !driver_->gone(modal, kStateTimeout)) throw std::runtime_error("the window did not close");
    driver_->wait(main_);
}

void Tavorin::confirm(const Hwnd& dialog, const std::string& typed, bool closes) {
    driver_->setText(driver_->fileNameBox(dialog), typed);
    clickToClose(dialog, IDOK, closes);
}

void Tavorin::cancel(const Hwnd& dialog) { clickToClose(dialog, IDCANCEL, true); }

void Tavorin::confirmReplace(const Hwnd& saveDialog) {
    // The question is owned by the save dialog, not by the main window, so the search names
    // saveDialog as owner.
    const auto question = driver_->find("#32770", saveDialog, kStateTimeout);
    if (!question) throw std::runtime_error("the save dialog did not ask whether to replace the file");
    clickToClose(*question, IDYES, true);
    // Yes ends the question first and the save dialog after it, so both must be gone before the
    // last wait covers the command itself.
    if (!driver_->gone(saveDialog, kStateTimeout)) throw std::runtime_error("the save dialog did not close");
    driver_->wait(main_);
}

void Tavorin::load(const fs::path& picture) {
    const Hwnd dialog = openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    EXPECT_EQ(fileNameShown(dialog), "") << "the open dialog starts with an empty file name";
    confirm(dialog, windowsPath(picture));
}

void Tavorin::saveCode(const fs::path& file, bool replacing) {
    const Hwnd dialog = openDialog(ID_CREATE_CODE, text::kSaveTitle);
    EXPECT_EQ(fileNameShown(dialog), "") << "the save dialog starts with an empty file name";
    // When replacing, OK brings up the question and leaves the dialog open, so confirm must not
    // insist on its closing.
    confirm(dialog, windowsPath(file), !replacing);
    if (replacing) confirmReplace(dialog);
}

std::optional<MessageBoxSeen> Tavorin::messageBox(std::chrono::milliseconds timeout) {
    // Any owner is accepted because the program's boxes have none; the title tells them from the
    // file dialogs.
    const auto h = driver_->find("#32770", "*", timeout, text::kBoxTitle);
    if (!h) return std::nullopt;
    return describeBox(*h);
}

MessageBoxSeen Tavorin::describeBox(const Hwnd& h) {
    MessageBoxSeen box;
    box.hwnd = h;
    box.window = driver_->info(h);
    box.text = driver_->info(driver_->item(h, kMessageTextId)).text;
    box.icon = driver_->icon(h);
    for (const Hwnd& c : driver_->children(h)) {
        const WindowInfo w = driver_->info(c);
        if (w.className == "Button" && w.visible) box.buttonIds.push_back(w.id);
    }
    return box;
}

void Tavorin::closeBox(const MessageBoxSeen& box) { clickToClose(box.hwnd, IDOK, true); }

}  // namespace e2e
