// One run of Tavorin.exe, worked as a user works it: buttons, the open and
// save dialogs, the message boxes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// The program's control ids and texts are written out here again on purpose,
// not taken from ui/: the tests hold Tavorin.exe to the expected values.
// Control ids.
inline constexpr int ID_LOAD_IMAGE = 200;
inline constexpr int ID_CREATE_CODE = 201;
inline constexpr int ID_REFRESH = 202;
inline constexpr int ID_ABOUT = 203;
inline constexpr int ID_MONOCHROME = 204;
inline constexpr int ID_COLOUR = 205;

// The program's texts, Windows-1252 bytes.
namespace text {
inline const std::string kMainTitle = "Tavorin 65 Version 1.0";
inline const std::string kBoxTitle = "Tavorin Version 1.0";
inline const std::string kOpenTitle = "Charger une image Bitmap";
inline const std::string kSaveTitle = "Cr\xE9" "er un fichier texte contenant le code";
inline const std::string kNoPicture = "Erreur 01:  Vous n'avez pas encore charger d'image !" + std::string(12, ' ');
inline const std::string kCannotLoad = "Erreur 02:  Impossible de charger cette image !";
inline const std::string kCannotWrite = "Erreur 03:  Impossible d'\xE9" "crire le fichier de code !";
}  // namespace text

struct MessageBoxSeen {
    Hwnd hwnd;
    WindowInfo window;
    std::string text;  // of the static control 0xFFFF
    std::string icon;  // "exclamation", "information", ...
    std::vector<int> buttonIds;
};

class Tavorin {
public:
    // Starts the program in a fresh work folder named after the test.
    explicit Tavorin(const std::string& name);
    ~Tavorin();

    Driver& driver() { return *driver_; }
    const fs::path& folder() const { return folder_; }
    const Hwnd& main() const { return main_; }
    Hwnd control(int id);

    // Closes the window with its close box; the exit code once it has ended.
    std::optional<int> close();

    // The client area's origin on the screen.
    std::pair<int, int> clientOrigin();
    // Moves the window to the top-left corner, out of the way of the message
    // boxes, which open in the middle of the screen.
    void moveAside();

    // A click on a button; returns once the program takes messages again.
    std::chrono::microseconds press(int id);

    // The file dialogs. open() clicks the button and returns the dialog, which
    // belongs to the main window; confirm types a name and presses OK.
    Hwnd openDialog(int id, const std::string& title);
    std::string fileNameShown(const Hwnd& dialog);
    // closes: whether the dialog ends with it (not when it asks a question).
    void confirm(const Hwnd& dialog, const std::string& typed, bool closes = true);
    void cancel(const Hwnd& dialog);
    // The question whether to replace an existing file: answers Yes.
    void confirmReplace(const Hwnd& saveDialog);

    // The whole load and save commands through their dialogs.
    void load(const fs::path& picture);
    void saveCode(const fs::path& file, bool replacing = false);

    // The message box titled "Tavorin Version 1.0", if one opens in time.
    std::optional<MessageBoxSeen> messageBox(std::chrono::milliseconds timeout = 10s);
    MessageBoxSeen describeBox(const Hwnd& box);
    void closeBox(const MessageBoxSeen& box);

private:
    void clickToClose(const Hwnd& modal, int buttonId, bool mustClose);

    fs::path folder_;
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<Process> program_;
    Hwnd main_;
};

}  // namespace e2e
