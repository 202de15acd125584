// Tone changes before classification, and the automatic dark limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tavorin/tavorin.h"

using namespace tavorin;

namespace {

std::uint8_t toned(std::uint8_t grey, const Tone& tone) {
    auto picture = std::make_unique<Picture>();
    picture->fill({grey, grey, grey});
    applyTone(tone, kWholePicture, *picture);
    EXPECT_TRUE((*picture)[0].r == (*picture)[0].g && (*picture)[0].g == (*picture)[0].b);
    return (*picture)[0].r;
}

// Each control by hand, and their order: gamma, then contrast, then
// brightness (contrast first would take grey 64 to 11 here).
TEST(Tone, HandControlsWorkedByHand) {
    struct Case {
        Tone tone;
        std::uint8_t grey, want;
    };
    const Case cases[] = {
        {{false, 2, 0, 0}, 64, 128},    {{false, 0.5, 0, 0}, 128, 64},  {{false, 1, 50, 0}, 180, 206},
        {{false, 1, -100, 0}, 30, 128}, {{false, 1, 0, -50}, 200, 73},  {{false, 1, 0, 50}, 200, 255},
        {{false, 2, 100, 0}, 64, 128},  {{false, 1, 0, 0}, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toned(c.grey, c.tone), c.want)
            << int(c.grey) << " gamma " << c.tone.gamma << " contrast " << c.tone.contrast << " brightness "
            << c.tone.brightness;
}

// The automatic stretch takes the 1st and 99th percentiles of the content
// to the ink's lightness and white, keeps the order of tones and leaves the
// margin alone; a colour keeps its hue.
TEST(Tone, AutomaticStretchesThePercentilesToInkAndWhite) {
    auto picture = std::make_unique<Picture>();
    picture->fill({7, 7, 7});  // margin
    const PixelArea content{10, 5, 100, 50};
    for (int y = 0; y < content.height; ++y)
        for (int x = 0; x < content.width; ++x) {
            const auto grey = static_cast<std::uint8_t>(100 + x / 2);  // 100..149, a dull picture
            (*picture)[(content.y + y) * kPictureWidth + content.x + x] = {grey, grey, grey};
        }
    (*picture)[(content.y + 1) * kPictureWidth + content.x] = {130, 110, 100};  // a brownish pixel
    Tone tone;
    tone.automatic = true;
    applyTone(tone, content, *picture);
    const int ink = static_cast<int>(std::lround(255 * inkLightness()));
    EXPECT_NEAR((*picture)[content.y * kPictureWidth + content.x].r, ink, 1);  // the darkest
    EXPECT_EQ((*picture)[content.y * kPictureWidth + content.x + 99].r, 255);  // the lightest
    for (int x = 1; x < content.width; ++x)
        EXPECT_LE((*picture)[content.y * kPictureWidth + content.x + x - 1].r,
                  (*picture)[content.y * kPictureWidth + content.x + x].r);
    const Rgb brown = (*picture)[(content.y + 1) * kPictureWidth + content.x];
    EXPECT_GT(brown.r, brown.g);
    EXPECT_GT(brown.g, brown.b);
    EXPECT_EQ((*picture)[0], (Rgb{7, 7, 7}));
    // A flat picture has nothing to stretch.
    EXPECT_EQ(toned(90, tone), 90);
}

// Otsu's limit splits two tones wherever their grain lies, on the largest
// component: a strong red is light, whatever its green and blue.
TEST(AutomaticThreshold, SplitsTheTwoTonesOfAPicture) {
    for (const auto& [dark, light] : {std::pair{40, 200}, std::pair{90, 170}, std::pair{150, 230}}) {
        auto picture = std::make_unique<Picture>();
        for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
            const int grain = (i * 37) % 11 - 5;
            const auto v = static_cast<std::uint8_t>((i % kPictureWidth < 40 ? dark : light) + grain);
            (*picture)[i] = {v, v, v};
        }
        const std::int32_t limit = automaticThreshold(*picture, kWholePicture);
        EXPECT_GE(limit, dark + 5) << dark << "/" << light;
        EXPECT_LT(limit, light - 5) << dark << "/" << light;

        ScreenOptions o;
        o.placement = Placement::Screen;
        o.automaticThreshold = true;
        auto screen = std::make_unique<Screen>();
        renderScreen(*picture, kWholePicture, o, *screen);
        for (int x = 1; x <= kScreenColumns; ++x) ASSERT_EQ((*screen)(x, 30), x <= 40 ? kBlue : kBlank) << x;
    }
    auto red = std::make_unique<Picture>();
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i)
        (*red)[i] = i % 2 ? Rgb{220, 20, 20} : Rgb{20, 20, 20};
    EXPECT_LT(automaticThreshold(*red, kWholePicture), 220);
}

// The drawing preset is the defaults, which give the window's screen; the
// photo preset keeps the mode.
TEST(Preset, DrawingIsTheDefaultsAndPhotoKeepsTheMode) {
    for (const DisplayMode mode : {DisplayMode::Monochrome, DisplayMode::Colour}) {
        PictureSettings defaults;
        defaults.screen.mode = mode;
        EXPECT_EQ(presetSettings(Preset::Drawing, mode), defaults);
        const PictureSettings photo = presetSettings(Preset::Photo, mode);
        EXPECT_EQ(photo.screen.mode, mode);
        EXPECT_NE(photo, defaults);
    }
}

}  // namespace
