// Create code into places where the file cannot be written: a full disk, a
// folder that does not exist, a name that is a folder. The program says so in
// the code-file error box (or the save dialog refuses the name itself), an
// earlier file is left byte for byte as it was, nothing is left behind, and
// the program goes on converting.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app_test.h"
#include "conversion_checks.h"
#include "modal_windows.h"
#include "pictures.h"
#include "temp_folder.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;
constexpr int IDOK = 1;
constexpr DisplayMode kMode = DisplayMode::Monochrome;

using tavorin::test::writeBytes;

// A tmpfs of a few pages mounted on a folder and filled to the last byte.
class FullDisk {
public:
    explicit FullDisk(fs::path dir) : dir_(std::move(dir)) {}
    ~FullDisk() {
        // Lazily, in case a process still has its current folder there.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }

    // Empty string when mounted, else why not.
    std::string mount() {
        fs::create_directories(dir_);
        if (::mount("tavorin-full", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0)
            return std::strerror(errno);
        mounted_ = true;
        return {};
    }

    // Fills what is left, in pages and then in single bytes.
    void fill() {
        std::FILE* f = std::fopen((dir_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string page(4096, 'x');
        while (std::fwrite(page.data(), 1, page.size(), f) == page.size()) {
        }
        while (std::fwrite("x", 1, 1, f) == 1) {
        }
        std::fclose(f);
        std::FILE* probe = std::fopen((dir_ / "probe").c_str(), "wb");
        ASSERT_NE(probe, nullptr);
        std::setvbuf(probe, nullptr, _IONBF, 0);
        EXPECT_NE(std::fwrite("x", 1, 1, probe), 1u) << "the disk is not full";
        std::fclose(probe);
        fs::remove(dir_ / "probe");
    }

private:
    fs::path dir_;
    bool mounted_ = false;
};

class SaveWhereNothingCanBeWritten : public AppTest {
protected:
    void SetUp() override {
        // A mount left by an interrupted run would keep its work folder.
        umount2((fs::path(TAVORIN_E2E_WORK) / testFolderName() / "full").c_str(), MNT_DETACH);
        AppTest::SetUp();
        app->moveAside();
        app->load(TAVORIN_SAMPLE);
        ASSERT_TRUE(showsView(*app, *sampleView(), "loaded"));
    }

    static std::unique_ptr<View> sampleView() { return expectedView(readPicture(TAVORIN_SAMPLE), kMode); }

    // The code-file error box, closed; then the view is drawn again.
    void expectWriteErrorBox(const std::string& what) {
        const auto box = app->messageBox();
        ASSERT_TRUE(box) << what << ": no message box opened";
        EXPECT_EQ(box->text, text::kCannotWrite) << what;
        EXPECT_EQ(box->icon, "exclamation") << what;
        EXPECT_EQ(box->buttonIds, std::vector<int>{IDOK}) << what;
        EXPECT_EQ(box->window.owner, "0") << what << ": the box has no owner";
        app->closeBox(*box);
        EXPECT_TRUE(showsView(*app, *sampleView(), "after-the-box"));
        EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    }

    void expectNoBox(const std::string& what) {
        const auto box = app->messageBox(1s);
        EXPECT_FALSE(box) << what << ": a box says \"" << (box ? box->text : "") << "\"";
        if (box) app->closeBox(*box);
    }

    // Afterwards a code file is written as ever.
    void expectStillWrites() {
        const fs::path code = app->folder() / "afterwards.txt";
        app->saveCode(code);
        const fs::path cli = app->folder() / "afterwards.tavorin-convert";
        fs::create_directories(cli);
        EXPECT_EQ(readFile(code), convertedProgram(TAVORIN_SAMPLE, kMode, cli));
        EXPECT_TRUE(showsView(*app, *sampleView(), "after-export"));
    }
};

TEST_F(SaveWhereNothingCanBeWritten, DiskIsFull) {
    FullDisk disk(app->folder() / "full");
    if (const std::string why = disk.mount(); !why.empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
    const fs::path full = app->folder() / "full";
    const std::string before = "an earlier program\r\nPlot 1,1\r\n";
    writeBytes(full / "code.txt", before);
    disk.fill();
    const auto files = folderListing(full);

    // Over the earlier file, after the dialog's question.
    app->saveCode(full / "code.txt", true);
    expectWriteErrorBox("over an existing file");
    EXPECT_EQ(readFile(full / "code.txt"), before);
    EXPECT_EQ(folderListing(full), files) << "a file was left behind";

    // And as a new file.
    app->saveCode(full / "new.txt");
    expectWriteErrorBox("a new file");
    EXPECT_EQ(folderListing(full), files) << "a file was left behind";

    expectStillWrites();
}

TEST_F(SaveWhereNothingCanBeWritten, FolderIsMissing) {
    const auto files = folderListing(app->folder());
    const fs::path code = app->folder() / "no-such-folder" / "code.txt";

    const Hwnd dialog = app->openDialog(ID_CREATE_CODE, text::kSaveTitle);
    app->confirm(dialog, windowsPath(code), false);
    // The dialog makes sure the folder exists: it says so and stays open.
    if (const auto warning = app->driver().find("#32770", dialog, kStateTimeout)) {
        app->driver().clickAndWait(app->driver().item(*warning, IDOK), app->main());
        EXPECT_TRUE(app->driver().gone(*warning, kStateTimeout));
        EXPECT_FALSE(app->driver().gone(dialog, 0ms)) << "the dialog closed";
        app->cancel(dialog);
        expectNoBox("refused by the dialog");
        EXPECT_TRUE(showsView(*app, *sampleView(), "after-cancel"));
    } else {
        // Should the dialog hand the name over, the program must refuse it.
        EXPECT_TRUE(app->driver().gone(dialog, kStateTimeout));
        expectWriteErrorBox("in a missing folder");
    }
    EXPECT_FALSE(fs::exists(code.parent_path()));
    EXPECT_EQ(folderListing(app->folder()), files) << "something was written";

    expectStillWrites();
}

TEST_F(SaveWhereNothingCanBeWritten, NameIsAFolder) {
    const fs::path folder = app->folder() / "code.txt";
    fs::create_directories(folder);
    writeBytes(folder / "inside.txt", "kept\r\n");
    const auto files = folderListing(app->folder());

    const Hwnd dialog = app->openDialog(ID_CREATE_CODE, text::kSaveTitle);
    // The folder's own name: the dialog opens the folder and waits for a name.
    app->confirm(dialog, windowsPath(folder), false);
    EXPECT_FALSE(app->driver().gone(dialog, 0ms)) << "the dialog returned a folder";
    EXPECT_EQ(app->fileNameShown(dialog), "");
    // Without its extension the name is new to the dialog, which appends
    // ".txt" and asks whether to replace what then exists: a folder.
    app->confirm(dialog, windowsPath(app->folder() / "code"), false);
    app->confirmReplace(dialog);
    expectWriteErrorBox("a folder as target");

    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"inside.txt"});
    EXPECT_EQ(readFile(folder / "inside.txt"), "kept\r\n");
    EXPECT_EQ(folderListing(app->folder()), files) << "a file was left behind";

    expectStillWrites();
}

}  // namespace
}  // namespace e2e
