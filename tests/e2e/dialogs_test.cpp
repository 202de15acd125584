// The real open and save dialogs: their titles, filters and empty file names,
// cancelling them, and the extensions they add to typed names.
#include <gtest/gtest.h>

#include "app_test.h"
#include "pictures.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

constexpr int kFileTypeList = 0x470;  // the dialogs' file-type combo box

class Dialogs : public AppTest {
protected:
    // A dialog of the program: owned by the window, which it disables, and
    // opening with an empty file name and the first file type chosen.
    void checkDialog(const Hwnd& dialog, const std::string& title, const std::vector<std::string>& types) {
        Driver& d = app->driver();
        const WindowInfo w = d.info(dialog);
        EXPECT_EQ(w.text, title);
        EXPECT_EQ(w.owner, app->main());
        EXPECT_FALSE(d.info(app->main()).enabled) << "the dialog is modal to the window";
        EXPECT_EQ(app->fileNameShown(dialog), "");
        const ComboItems list = d.combo(d.item(dialog, kFileTypeList));
        EXPECT_EQ(list.items, types);
        EXPECT_EQ(list.selected, 0);
    }
};

TEST_F(Dialogs, OpenAndSaveDialogsCancelled) {
    const std::vector<std::string> openTypes{"Image Bitmap (127x63) (*.bmp)"};
    const std::vector<std::string> saveTypes{"Fichier Texte (*.txt)", "Autre Type de fichier (*.*)"};

    // Before any picture, a cancelled open dialog draws nothing.
    Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    checkDialog(dialog, text::kOpenTitle, openTypes);
    app->cancel(dialog);
    EXPECT_EQ(differences(settledScreenshot(), app->clientOrigin(), *untouchedView()), "");

    const fs::path picture = app->folder() / "shapes.bmp";
    writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, picture);
    const auto view = expectedView(shapesPicture(), DisplayMode::Monochrome);
    app->load(picture);
    ASSERT_TRUE(showsView(*app, *view, "loaded"));
    const std::vector<std::string> files = folderListing(app->folder());

    // A cancelled save dialog writes nothing, even with a name typed, and the
    // view is drawn again.
    ASSERT_TRUE(eraseByRepaint(*app));
    dialog = app->openDialog(ID_CREATE_CODE, text::kSaveTitle);
    checkDialog(dialog, text::kSaveTitle, saveTypes);
    app->driver().setText(app->driver().fileNameBox(dialog), windowsPath(app->folder() / "never.txt"));
    app->cancel(dialog);
    EXPECT_TRUE(showsView(*app, *view, "after-cancelled-save"));
    EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    EXPECT_EQ(folderListing(app->folder()), files) << "the cancelled save wrote a file";

    // Once a file was chosen, a cancelled open dialog draws the view again;
    // it opens empty nonetheless.
    ASSERT_TRUE(eraseByRepaint(*app));
    dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    checkDialog(dialog, text::kOpenTitle, openTypes);
    app->cancel(dialog);
    EXPECT_TRUE(showsView(*app, *view, "after-cancelled-open"));
    EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));
    EXPECT_EQ(folderListing(app->folder()), files);
}

TEST_F(Dialogs, TypedNamesGetTheirExtension) {
    const fs::path picture = app->folder() / "shapes.bmp";
    writeBmp(toImage(shapesPicture()), BmpLayout::Rgb24, picture);

    Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    app->confirm(dialog, windowsPath(app->folder() / "shapes"));
    EXPECT_TRUE(showsView(*app, *expectedView(shapesPicture(), DisplayMode::Monochrome), "loaded-by-bare-name"));

    dialog = app->openDialog(ID_CREATE_CODE, text::kSaveTitle);
    app->confirm(dialog, windowsPath(app->folder() / "code"));
    EXPECT_FALSE(fs::exists(app->folder() / "code"));
    ASSERT_TRUE(fs::exists(app->folder() / "code.txt")) << "\".txt\" is added to a name typed without extension";
    EXPECT_EQ(readFile(app->folder() / "code.txt"), expectedProgram(shapesPicture(), DisplayMode::Monochrome));
}

}  // namespace
}  // namespace e2e
