// The converter's choices between a picture and its classified screen: how a
// picture of any size fills the 127 x 63 frame, where the frame lies on the
// screen, and how colours become cells (limit, inversion, nearest colours,
// error diffusion). The defaults give exactly the window's screen.
#pragma once

#include "tavorin.h"

namespace tavorin {

// A rectangle of pixels.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

inline constexpr PixelArea kWholePicture{0, 0, kPictureWidth, kPictureHeight};

// ---- Fitting a picture into the frame ------------------------------------

enum class Fit {
    Stretch,  // the whole picture, scaled to 127 x 63 whatever its shape
    Contain,  // the whole picture, its shape kept, centred; margins blank
    Cover,    // the frame filled, its shape kept, the overflow cropped equally
};

// A picture of width x height becomes the frame by one resampling: its part
// `source` (all of it, or for Cover the centred part of the frame's shape) is
// scaled to the size of `frame` and lands there; the rest of the frame is
// margin.
struct FitPlan {
    PixelArea source;
    PixelArea frame;
};

FitPlan planFit(Fit fit, unsigned long width, unsigned long height);

// ---- Placing the frame on the screen -------------------------------------

enum class Placement {
    Window,  // as the window shows it: cell (x, y) shows pixel (x, y)
    Screen,  // cell (x, y) shows pixel (x - 1, y - 1): every pixel is drawn
};

// How far the frame is shifted right and down from the window's placement.
int placementShift(Placement placement);

// samplePicture for any placement; cells beyond the frame read the window's
// background.
void samplePicture(const Picture& picture, SampleBuffer& samples, Placement placement);

// The screen cells (x 1..127, y 1..63) that show a pixel of `area`; empty
// (x1 > x2 or y1 > y2) when none does.
struct CellArea {
    int x1, y1, x2, y2;
};
CellArea cellsShowing(const PixelArea& area, Placement placement);

// ---- Colours to cells ----------------------------------------------------

// classifyCells with another dark limit (0..255).
void classifyCells(const SampleBuffer& samples, DisplayMode mode, std::int32_t darkLimit,
                   ScreenGrid& grid);

enum class ColourMatch {
    Rules,    // the window's decision list
    Nearest,  // the nearest calculator colour in Oklab; blank is paper white
};

enum class Dither { None, Atkinson, FloydSteinberg };

struct ScreenOptions {
    DisplayMode mode = DisplayMode::Monochrome;
    Placement placement = Placement::Window;
    std::int32_t threshold = DARK_LIMIT;
    bool invert = false;                        // Monochrome: blue where the picture is light
    ColourMatch colours = ColourMatch::Rules;   // Colour mode
    Dither dither = Dither::None;               // implies Nearest in Colour mode
};

// The colour each code stands for when colours are matched: blank is the
// paper (white), the others are the preview's colours. In Monochrome blue
// is ink, taken as black.
inline constexpr Rgb kPaper{255, 255, 255};

// The whole screen (x 1..128, y 1..64) from a frame whose picture lies in
// `content` (the rest is margin). Cells that show no pixel of the content
// are blank; error diffusion stays within the cells that do.
void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  ScreenGrid& grid);

}  // namespace tavorin
