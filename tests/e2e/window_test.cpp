// The window as it opens, and the commands that need no picture: the error
// box, the About box, the display-mode buttons and a cancelled open dialog.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app_test.h"
#include "view.h"

namespace e2e {
namespace {

using tavorin::DisplayMode;

constexpr unsigned long WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CLIPCHILDREN = 0x02000000,
                        WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                        WS_GROUP = 0x00020000, WS_MINIMIZEBOX = 0x00020000, WS_TABSTOP = 0x00010000,
                        WS_MAXIMIZEBOX = 0x00010000, WS_POPUP = 0x80000000, WS_EX_WINDOWEDGE = 0x100;
constexpr unsigned long BS_PUSHBUTTON = 0, BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, SS_LEFT = 0;
constexpr int IDOK = 1;

struct Control {
    const char* cls;
    std::string text;
    unsigned long kind;  // BS_* or SS_*: the low style bits
    int x, y, w, h, id;
};

// In the order of creation, which is the children's Z order.
const Control kControls[] = {
    {"Button", "&Aper\xE7us des Images: ", BS_GROUPBOX, 10, 10, 415, 205, 0},
    {"Button", "C&ouleur (3)", BS_AUTORADIOBUTTON, 300, 185, 100, 20, ID_COLOUR},
    {"Button", "&Monochrome (2)", BS_AUTORADIOBUTTON, 180, 185, 100, 20, ID_MONOCHROME},
    {"Static", "Image bitmap (127x63):" + std::string(10, ' ') + "Ecran Casio Graph 65 (127x63):", SS_LEFT, 20, 30,
     300, 13, 0},
    {"Button", "&Charger une Image", BS_PUSHBUTTON, 21, 120, 127, 20, ID_LOAD_IMAGE},
    {"Button", "Cr&\xE9" "er le CODE", BS_PUSHBUTTON, 21, 143, 127, 20, ID_CREATE_CODE},
    {"Button", "&Rafra\xEE" "chir", BS_PUSHBUTTON, 21, 166, 127, 20, ID_REFRESH},
    {"Button", "&A Propos...", BS_PUSHBUTTON, 21, 189, 127, 20, ID_ABOUT},
};

bool sameClass(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

using StartUp = AppTest;

TEST_F(StartUp, WindowTitleSizeAndPlace) {
    Driver& d = app->driver();
    const WindowInfo w = d.info(app->main());
    EXPECT_EQ(w.className, "TAVORIN");
    EXPECT_EQ(w.text, text::kMainTitle);
    EXPECT_EQ(w.owner, "0");
    EXPECT_EQ(w.window.w, 440);
    EXPECT_EQ(w.window.h, 248);

    int screenW = 0, screenH = 0;
    std::istringstream(d.must("screen")) >> screenW >> screenH;
    EXPECT_EQ(w.window.x, (screenW - 440) / 2) << "centred on a " << screenW << " x " << screenH << " screen";
    EXPECT_EQ(w.window.y, (screenH - 248) / 2);

    // A captioned window with a system menu and a minimise box, fixed size.
    EXPECT_EQ(w.style & (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(w.style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN | WS_CHILD | WS_POPUP), 0u);
    EXPECT_EQ(w.exStyle & ~WS_EX_WINDOWEDGE, 0u);

    // The client area is the 440 x 248 window less the frame of that style.
    char style[32];
    std::snprintf(style, sizeof style, "%lX %lX", w.style, w.exStyle);
    int left = 0, top = 0, right = 0, bottom = 0;
    std::istringstream(d.must(std::string("frame ") + style)) >> left >> top >> right >> bottom;
    EXPECT_EQ(w.client.w, 440 - left - right);
    EXPECT_EQ(w.client.h, 248 - top - bottom);
    EXPECT_EQ(w.client.w, 434) << "a fixed frame of 3 pixels each side";

    // Nothing is drawn until a command draws.
    EXPECT_EQ(differences(settledScreenshot(), app->clientOrigin(), *untouchedView()), "");
}

TEST_F(StartUp, EightControlsMonochromeCheckedFocusOnLoad) {
    Driver& d = app->driver();
    const std::vector<Hwnd> children = d.children(app->main());
    ASSERT_EQ(children.size(), std::size(kControls));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Control& want = kControls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + want.text + "\"");
        const WindowInfo c = d.info(children[i]);
        EXPECT_TRUE(sameClass(c.className, want.cls)) << c.className;
        EXPECT_EQ(c.text, want.text);
        EXPECT_EQ(c.id, want.id);
        EXPECT_EQ(c.parent, app->main());
        EXPECT_EQ(c.relX, want.x);
        EXPECT_EQ(c.relY, want.y);
        EXPECT_EQ(c.window.w, want.w);
        EXPECT_EQ(c.window.h, want.h);
        EXPECT_EQ(c.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(c.style & (std::string(want.cls) == "Static" ? 0x1Ful : 0x0Ful), want.kind);
        EXPECT_EQ(c.style & WS_GROUP, 0u);
        // The platform gives the checked radio button the tab stop itself.
        if (want.kind != BS_AUTORADIOBUTTON) {
            EXPECT_EQ(c.style & WS_TABSTOP, 0u);
        }
    }
    EXPECT_EQ(d.info(app->control(ID_MONOCHROME)).check, 1);
    EXPECT_EQ(d.info(app->control(ID_COLOUR)).check, 0);
    EXPECT_EQ(d.focus(app->main()), app->control(ID_LOAD_IMAGE));
}

// ---- commands before any picture -------------------------------------------

class NoPicture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Boxes open in the middle of the screen; with the window in the
        // corner they cover none of it, and everything it shows stays visible.
        app->moveAside();
    }

    // Checks what every box of the program shares: one OK button, no owner,
    // the window still enabled, and the given icon.
    void checkBox(const MessageBoxSeen& box, const std::string& icon) {
        EXPECT_EQ(box.icon, icon);
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box.window.owner, "0") << "the box has no owner";
        const WindowInfo main = app->driver().info(app->main());
        EXPECT_TRUE(main.enabled) << "an ownerless box leaves the window working";
        EXPECT_TRUE(box.window.window.x >= main.window.x + main.window.w ||
                    box.window.window.y >= main.window.y + main.window.h)
            << "the box covers the window, so what it shows cannot be checked";
    }

    MessageBoxSeen expectBox(const std::string& text, const std::string& icon) {
        const auto box = app->messageBox();
        if (!box) throw std::runtime_error("no message box titled \"" + text::kBoxTitle + "\" opened");
        EXPECT_EQ(box->text, text);
        checkBox(*box, icon);
        return *box;
    }

    void expectNothingDrawn() {
        EXPECT_EQ(differences(settledScreenshot(), app->clientOrigin(), *untouchedView()), "") << "nothing is drawn";
    }
};

class NoPictureCommand : public NoPicture, public ::testing::WithParamInterface<int> {};

TEST_P(NoPictureCommand, ShowsTheErrorBoxAndNothingElse) {
    app->press(GetParam());
    const MessageBoxSeen box = expectBox(text::kNoPicture, "exclamation");
    EXPECT_EQ(box.text.size(), 64u);
    EXPECT_EQ(app->driver().count("#32770", app->main()), 0) << "no file dialog opens";
    expectNothingDrawn();
    app->closeBox(box);
    expectNothingDrawn();
}

INSTANTIATE_TEST_SUITE_P(Commands, NoPictureCommand, ::testing::Values(ID_CREATE_CODE, ID_REFRESH),
                         [](const auto& test) { return test.param == ID_CREATE_CODE ? "CreateCode" : "Refresh"; });

TEST_F(NoPicture, AboutBoxHasItsSevenLines) {
    app->press(ID_ABOUT);
    const auto about = app->messageBox();
    ASSERT_TRUE(about) << "no About box";
    checkBox(*about, "information");
    const std::vector<std::string> l = lines(about->text);
    ASSERT_EQ(l.size(), 7u) << about->text;
    EXPECT_TRUE(std::regex_match(l[0], std::regex(" {5}\\S.*"))) << "a credit after five blanks: [" << l[0] << "]";
    EXPECT_NE(l[0].find("Tavorin"), std::string::npos) << l[0];
    EXPECT_EQ(l[1], "Utilitaire de programmation pour Casio(R) GRAPH 65." + std::string(13, ' '));
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], std::string(10, ' ') + "Casio GRAPH 65 est une propri\xE9t\xE9 de:");
    EXPECT_EQ(l[4], std::string(14, ' ') + "CASIO ELECTRONICS CO., LTD.");
    EXPECT_EQ(l[5], "");
    EXPECT_TRUE(std::regex_match(l[6], std::regex(" {16}E-Mail:  [^ @]+@([a-z0-9-]+\\.)*example\\.org")))
        << "[" << l[6] << "]";
    expectNothingDrawn();

    // With no owner, the window's commands still run while the box is open:
    // the error box opens over it.
    app->press(ID_REFRESH);
    std::vector<Hwnd> boxes = app->driver().list("#32770", "0", text::kBoxTitle);
    ASSERT_EQ(boxes.size(), 2u) << "the error box opens over the About box";
    const Hwnd error = boxes[0] == about->hwnd ? boxes[1] : boxes[0];
    EXPECT_EQ(app->describeBox(error).text, text::kNoPicture);
    app->closeBox(app->describeBox(error));
    app->closeBox(*about);
    EXPECT_EQ(app->driver().count("#32770", "*"), 0);
    expectNothingDrawn();
}

class ModeBeforePicture : public NoPicture, public ::testing::WithParamInterface<DisplayMode> {};

TEST_P(ModeBeforePicture, RefreshesWithTheTwoByTwoMaskAlone) {
    const bool colour = GetParam() == DisplayMode::Colour;
    app->press(colour ? ID_COLOUR : ID_MONOCHROME);
    EXPECT_EQ(app->driver().info(app->control(ID_COLOUR)).check, colour ? 1 : 0);
    EXPECT_EQ(app->driver().info(app->control(ID_MONOCHROME)).check, colour ? 0 : 1);
    // Only cell (1, 1) reads a black pixel: it turns blue, the rest is blank.
    EXPECT_TRUE(showsView(*app, *expectedView(pictureWithoutFile(), GetParam()), "mask-alone"));
    EXPECT_EQ(app->driver().focus(app->main()), app->control(ID_LOAD_IMAGE));

    // The refresh loaded nothing: Refresh still wants a picture.
    app->press(ID_REFRESH);
    app->closeBox(expectBox(text::kNoPicture, "exclamation"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeBeforePicture, ::testing::Values(DisplayMode::Monochrome, DisplayMode::Colour),
                         [](const auto& test) { return test.param == DisplayMode::Colour ? "Colour" : "Monochrome"; });

TEST_F(NoPicture, CancelledOpenDialogDrawsNothing) {
    const Hwnd dialog = app->openDialog(ID_LOAD_IMAGE, text::kOpenTitle);
    app->cancel(dialog);
    expectNothingDrawn();
    // No file was chosen, so the commands that need one still refuse.
    app->press(ID_CREATE_CODE);
    app->closeBox(expectBox(text::kNoPicture, "exclamation"));
}

}  // namespace
}  // namespace e2e
