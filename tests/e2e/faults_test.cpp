// Files that do not load and code files that cannot be written: the program
// says so in a box, keeps its state and leaves existing files alone.
#include <gtest/gtest.h>

#include <fstream>

#include "app_test.h"
#include "temp_folder.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;
constexpr int IDOK = 1;

class Faults : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Boxes open in the middle of the screen; in the corner the window
        // stays uncovered, so what it shows meanwhile can be checked.
        app->moveAside();
    }

    MessageBoxSeen expectErrorBox(const std::string& text) {
        const auto box = app->messageBox();
        if (!box) throw std::runtime_error("no message box opened");
        EXPECT_EQ(box->text, text);
        EXPECT_EQ(box->icon, "exclamation");
        EXPECT_EQ(box->buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box->window.owner, "0") << "the box has no owner";
        return *box;
    }

    fs::path loadShapes() {
        const fs::path picture = app->folder() / "shapes.bmp";
        writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, picture);
        app->load(picture);
        EXPECT_TRUE(showsView(*app, *shapesView(), "loaded"));
        return picture;
    }

    static std::unique_ptr<View> shapesView() { return expectedView(shapesPicture(), DisplayMode::Monochrome); }
};

// ---- a file that does not load -------------------------------------------------

struct BadFile {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;  // the name to type
    friend void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }
};

class FileThatDoesNotLoad : public Faults, public ::testing::WithParamInterface<BadFile> {};

TEST_P(FileThatDoesNotLoad, SaysSoAndKeepsTheEarlierPicture) {
    loadShapes();
    const fs::path bad = GetParam().make(app->folder());
    // Wiped, so that whatever is drawn from here on shows.
    ASSERT_TRUE(eraseByRepaint(*app));

    const Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    app->confirm(dialog, windowsPath(bad));
    const MessageBoxSeen box = expectErrorBox(text::kCannotLoad);
    // Nothing is drawn before the box is answered: no black area.
    EXPECT_EQ(differences(settledScreenshot(), app->clientOrigin(), *untouchedView()), "");
    app->closeBox(box);

    // The command ends as a cancelled dialog does: the earlier picture is
    // drawn and converted again, and it is what Create code writes.
    EXPECT_TRUE(showsView(*app, *shapesView(), "after-the-box"));
    EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    app->saveCode(app->folder() / "code.txt");
    EXPECT_EQ(readFile(app->folder() / "code.txt"), expectedProgram(shapesPicture(), DisplayMode::Monochrome));
}

INSTANTIATE_TEST_SUITE_P(Files, FileThatDoesNotLoad,
                         ::testing::Values(BadFile{"Missing", [](const fs::path& dir) { return dir / "missing.bmp"; }},
                                           BadFile{"NotABitmap",
                                                   [](const fs::path& dir) {
                                                       const fs::path p = dir / "notes.bmp";
                                                       std::ofstream(p, std::ios::binary) << "not a picture\r\n";
                                                       return p;
                                                   }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Faults, FileThatDoesNotLoadBeforeAnyPicture) {
    const Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    app->confirm(dialog, windowsPath(app->folder() / "missing.bmp"));
    app->closeBox(expectErrorBox(text::kCannotLoad));
    // Still no picture: nothing is drawn, and the commands that need one refuse.
    EXPECT_EQ(differences(settledScreenshot(), app->clientOrigin(), *untouchedView()), "");
    app->press(ID_REFRESH);
    app->closeBox(expectErrorBox(text::kNoPicture));
}

// ---- a code file that cannot be written ------------------------------------------

TEST_F(Faults, LockedCodeFileStaysAsItWas) {
    loadShapes();
    const fs::path code = app->folder() / "code.txt";
    const std::string before = "an earlier program\r\nPlot 1,1\r\n";
    std::ofstream(code, std::ios::binary) << before;
    const std::vector<std::string> files = folderListing(app->folder());

    // Another program holds the file open and shares it with no one.
    app->driver().lock(windowsPath(code));
    ASSERT_TRUE(eraseByRepaint(*app));
    app->saveCode(code, true);
    const MessageBoxSeen box = expectErrorBox(text::kCannotWrite);
    app->closeBox(box);
    // The refresh after Create code runs as usual.
    EXPECT_TRUE(showsView(*app, *shapesView(), "after-the-box"));
    app->driver().unlock();

    EXPECT_EQ(readFile(code), before);
    EXPECT_EQ(folderListing(app->folder()), files) << "a temporary file was left behind";
}

TEST_F(Faults, NameTheFileSystemRefuses) {
    loadShapes();
    // 128 accented letters: a valid Windows name, but 256 bytes in UTF-8,
    // more than a Linux file name may hold, so the file cannot be created.
    // A short folder keeps the whole path within the dialog's 260 characters.
    const tavorin::test::TempFolder temp("tavorin-e2e");
    const fs::path& folder = temp.path();
    const std::string name = std::string(128, '\xE9') + ".txt";
    ASSERT_TRUE(eraseByRepaint(*app));
    app->saveCode(folder / name);  // typed as Windows-1252, 0xE9 each
    const MessageBoxSeen box = expectErrorBox(text::kCannotWrite);
    app->closeBox(box);
    EXPECT_TRUE(showsView(*app, *shapesView(), "after-the-box"));
    EXPECT_TRUE(fs::is_empty(folder)) << "a file was left in " << folder;
}

}  // namespace
}  // namespace e2e
