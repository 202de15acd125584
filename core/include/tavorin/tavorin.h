// Tavorin conversion core, the one header of it that the front ends use:
// sampled colours to calculator colour codes, and colour codes to a GRAPH 65
// drawing program, as text or as a CAT record. Pure C++ without I/O: the
// front ends hand the bytes to replace_file/replace_file.h. What the core uses inside
// itself (the calculator's tokens, the text writer's steps, the optimiser,
// colour spaces, error diffusion) lives in core/internal/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// One calculator cell: 0 blank, 1 blue, 2 green, 3 orange.
using ColourCode = std::int32_t;
inline constexpr ColourCode kBlank = 0;
inline constexpr ColourCode kBlue = 1;
inline constexpr ColourCode kGreen = 2;
inline constexpr ColourCode kOrange = 3;

// The calculator's graphics screen is cells x 1..127, y 1..63: the one place
// its size is written.
inline constexpr int kScreenColumns = 127;
inline constexpr int kScreenRows = 63;
// Cells that are sampled and classified: the screen plus column 128 and row 64.
inline constexpr int kSampledColumns = kScreenColumns + 1;
inline constexpr int kSampledRows = kScreenRows + 1;
// The window's grid around them: column 0 and row 0 before, row 65 after
// (x 0..128, y 0..65).
inline constexpr int kGridColumns = kSampledColumns + 1;
inline constexpr int kGridRows = kSampledRows + 2;

// The window's grid, its margins included. Addressed [x][y], x outer.
using ScreenGrid = std::array<std::array<ColourCode, kGridRows>, kGridColumns>;

// The calculator's screen alone, cells x 1..127, y 1..63: what the command
// line and the page render, preview and write. Addressed screen(x, y); a new
// Screen is blank.
class Screen {
public:
    ColourCode& operator()(int x, int y) { return cells_[index(x, y)]; }
    ColourCode operator()(int x, int y) const { return cells_[index(x, y)]; }
    friend bool operator==(const Screen&, const Screen&) = default;

private:
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y - 1) * kScreenColumns + static_cast<std::size_t>(x - 1);
    }
    std::array<ColourCode, kScreenColumns * kScreenRows> cells_{};
};

// Addressed [x][y][c], c 0 red, 1 green, 2 blue; values 0..255.
using SampleBuffer =
    std::array<std::array<std::array<std::int32_t, 3>, kGridRows>, kGridColumns>;

enum class DisplayMode { Monochrome, Colour };

// A colour of a component 0..255 each.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// ---- Classification ------------------------------------------------------

// Colours are dark when every channel is at most this.
inline constexpr std::int32_t DARK_LIMIT = 135;

// classifyCells, the one classification of every front end, follows
// ScreenOptions below.

// ---- Picture placement ---------------------------------------------------

// The window shows a 127 x 63 picture with its top-left pixel at the sampling
// origin, on a light-grey background. Cell (x, y) reads the picture's pixel
// (x, y); cells past the picture's last column or row read the background.
inline constexpr int kPictureWidth = kScreenColumns;  // the picture is the screen
inline constexpr int kPictureHeight = kScreenRows;
inline constexpr Rgb kWindowBackground{192, 192, 192};

// Row-major, kPictureWidth * kPictureHeight pixels, top row first.
using Picture = std::array<Rgb, kPictureWidth * kPictureHeight>;

// ---- Preview -------------------------------------------------------------

// The colour in which the preview shows each code (index by ColourCode).
inline constexpr std::array<Rgb, 4> kCellColours{{
    {191, 191, 191},  // blank
    {0, 64, 128},     // blue
    {0, 128, 0},      // green
    {255, 128, 64},   // orange
}};

// The preview: cells x 1..128, y 1..64 as 2 x 2 squares, 256 x 128 pixels,
// row-major, top row first; column 128 and row 64, past the screen, blank.
inline constexpr int kPreviewWidth = 2 * kSampledColumns;
inline constexpr int kPreviewHeight = 2 * kSampledRows;
using PreviewImage = std::array<Rgb, kPreviewWidth * kPreviewHeight>;

void renderPreview(const Screen& screen, PreviewImage& image);

// ---- Program text --------------------------------------------------------

// One drawing statement: a point or a horizontal or vertical line of one
// colour from (x1, y1) to (x2, y2), x1 <= x2 and y1 <= y2.
struct Statement {
    ColourCode colour;
    int x1, y1, x2, y2;
    friend bool operator==(const Statement&, const Statement&) = default;
};

// The program that draws the screen cells (x 1..127, y 1..63) row by row:
// every run of one colour in a row, rows from the top, left to right; a
// single blue cell is "Plot x,y", anything else an F-Line (a single green or
// orange cell one with both ends on it, since "Plot" carries no colour).
// The bytes of a program file, each statement ended by CR LF: the
// Create-code file, the bytes makeProgramFile writes for the grid's screen
// cells with the default settings.
std::string programText(const ScreenGrid& grid);

// ---- Program files as the command line writes them -----------------------

enum class ProgramFormat {
    Text,           // the program's text
    Cat,            // one record of a CAT transfer file, for the calculator's link software
    PictureRecord,  // one picture record of a CAT file: the screen itself, for a Picture memory
};

// The calculator's Picture memories are numbered 1..6.
inline constexpr int kPictureMemories = 6;
inline constexpr bool isPictureMemory(int n) { return n >= 1 && n <= kPictureMemories; }

struct ProgramSettings {
    ProgramFormat format = ProgramFormat::Text;
    bool setup = false;     // first the statements that make one graph unit one pixel
    bool optimise = false;  // the fewest statements, and among those the fewest bytes
    int storePicture = 0;   // 1..6: the program ends with "StoPict n"; 0: it does not
    int pictureMemory = 1;  // ProgramFormat::PictureRecord: the Picture memory the record fills
};

struct ProgramFile {
    std::string bytes;            // the file's contents
    int statements = 0;           // drawing statements, the set-up not counted
    std::size_t storedSize = 0;   // bytes the program (or picture) takes in the calculator's memory
    int pictureMemory = 0;        // the Picture memory of a picture record; 0 for a program
};

// What a Picture memory takes on the calculator, whatever it shows: about
// 4 KiB, the four sheets of one bit a pixel for the 128 x 64 screen.
inline constexpr std::size_t kPictureStoredSize = 4 * 1024;

// The program for screen in settings' form; for ProgramFormat::Cat its record
// is named name, which must satisfy isProgramName. For ProgramFormat::PictureRecord
// the record holds the screen cells (x 1..127, y 1..63) as Picture memory
// settings.pictureMemory (which must satisfy isPictureMemory) and the other
// settings do not count; storePicture must be 0 or satisfy isPictureMemory.
// With the default settings the bytes are programText's: one writer for both.
ProgramFile makeProgramFile(const Screen& screen, const ProgramSettings& settings,
                            std::string_view name = {});

// A CAT record's program name: 1 to 8 characters, each A-Z or 0-9.
inline constexpr std::size_t kMaxProgramName = 8;
bool isProgramName(std::string_view name);

// A program name made from any text (a file's name without its extension,
// UTF-8 or else Latin-1): letters in capitals, accented Latin letters as
// their base letters (É as E, Æ as AE, ß as SS), every other character but
// a digit dropped, cut to 8; "PICTURE" when nothing is left.
std::string programNameFrom(std::string_view text);

// The names made unique, in order: a name met before gets the smallest
// number 2, 3, ... that makes it new, its end cut to leave room for it.
std::vector<std::string> uniqueProgramNames(const std::vector<std::string>& names);

// The default program name for a picture: made from its file's name without
// the folders and the extension (what follows its last dot, unless the name
// starts with that dot). The command line passes paths, the page file names.
std::string programNameForPicture(std::string_view path);

// The names of an album's records, in the pictures' order: each made from
// its picture's file name, or all from name when one is given; made unique.
std::vector<std::string> albumNames(const std::vector<std::string>& pictures, const std::string& name);

// ---- The command line's choices -----------------------------------------

// The converter's choices between a picture and its classified screen: how a
// picture of any size fills the 127 x 63 frame, where the frame lies on the
// screen, and how colours become cells (limit, inversion, nearest colours,
// error diffusion). The defaults give exactly the window's screen.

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

enum class Resample {
    Box,      // each frame pixel the average of the area it covers: thin dark lines stay as greys
    Nearest,  // each frame pixel the one source pixel nearest its centre
};

// How the four bytes of a decoded pixel are laid out.
enum class PixelLayout {
    Rgba,  // red, green, blue, straight alpha
    Bgrx,  // blue, green, red, then a byte that does not count: opaque
};

// A decoded picture into the frame by its FitPlan: rows of four bytes a
// pixel as `layout` says (alpha straight, not premultiplied), top row
// first, each pixel composed onto white and then resampled, all in whole
// numbers. Rows are taken one at a time, so a large picture needs no second
// copy. A picture of the frame's size comes out pixel for pixel.
class FrameBuilder {
public:
    FrameBuilder(unsigned long width, unsigned long height, Fit fit, Resample resample,
                 PixelLayout layout = PixelLayout::Rgba);

    void addRow(const std::uint8_t* rgba);  // 4 * width bytes
    void addRows(const std::uint8_t* rgba, unsigned long count);

    // Once every row is given: the frame, its margins white; returns where
    // the picture lies in it.
    PixelArea finish(Picture& picture) const;

    // A source pixel's part in a frame pixel, along one side.
    struct Share {
        int source, frame;
        std::uint32_t weight;
    };

private:
    unsigned long width_, height_, nextRow_ = 0;
    PixelLayout layout_;
    FitPlan plan_;
    // Source pixels next to each other with the same share in one frame
    // pixel: columns are taken a run at a time.
    struct Run {
        int source, count, frame;
        std::uint32_t weight;
    };
    std::vector<Run> columns_;
    std::vector<Share> rows_;
    std::size_t nextShare_ = 0;
    std::uint64_t area_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint32_t> rowSums_;
};

// ---- Placing the frame on the screen -------------------------------------

enum class Placement {
    Window,  // as the window shows it: cell (x, y) shows pixel (x, y)
    Screen,  // cell (x, y) shows pixel (x - 1, y - 1): every pixel is drawn
};

// ---- Colours to cells ----------------------------------------------------

enum class ColourMatch {
    Rules,    // the window's decision list
    Nearest,  // the nearest calculator colour in Oklab; blank is paper white
};

// Search: the screen of least perceptual error that the search finds for a
// program no larger than Floyd-Steinberg's (see renderScreen with a size).
enum class Dither { None, Atkinson, FloydSteinberg, Search };

// The light in which dithering hands on its error: perceived lightness
// (sRGB-encoded luma in Monochrome, Oklab in Colour), so that a region gets
// as much ink as it looks dark; or linear light, as earlier releases did.
enum class Light { Perceptual, Linear };

// ---- Tone ---------------------------------------------------------------

// Changes to the picture's lightness before its colours become cells, in
// this order: the automatic stretch, gamma, contrast, brightness. Each acts
// on the sRGB components (0..1) alike, so that greys stay grey and a colour
// keeps its hue; results are clamped to 0..1. The defaults change nothing.
struct Tone {
    // The 1st and 99th percentiles of the content's lightness become the
    // ink's lightness and white.
    bool automatic = false;
    double gamma = 1;       // kGammaRange; v becomes v^(1/gamma): above 1 lightens
    double contrast = 0;    // kToneRange, percent; v - 0.5 scaled by 1 + contrast/100
    double brightness = 0;  // kToneRange, percent; v plus brightness/100
    bool changesNothing() const { return !automatic && gamma == 1 && contrast == 0 && brightness == 0; }
    friend bool operator==(const Tone&, const Tone&) = default;
};

struct ToneRange {
    double low, high;
};
inline constexpr ToneRange kGammaRange{0.2, 5};
inline constexpr ToneRange kToneRange{-100, 100};

// The lightness of ink in both modes: the preview's blue, its sRGB-encoded
// luma (0.25).
double inkLightness();

// The tone applied to the pixels of `content`.
void applyTone(const Tone& tone, const PixelArea& content, Picture& picture);

// The dark limit (0..255) that best splits the content into dark and light
// (Otsu's method): computed on each pixel's largest component, since a
// colour is dark when every component is at most the limit.
std::int32_t automaticThreshold(const Picture& picture, const PixelArea& content);

struct ScreenOptions {
    DisplayMode mode = DisplayMode::Monochrome;
    Placement placement = Placement::Window;
    std::int32_t threshold = DARK_LIMIT;
    bool invert = false;                        // Monochrome: blue where the picture is light
    ColourMatch colours = ColourMatch::Rules;   // Colour mode
    Dither dither = Dither::None;               // to the nearest colours: see rulesDecide
    Light light = Light::Perceptual;            // what dithering diffuses
    Tone tone{};                                // applied to the content first
    bool automaticThreshold = false;            // threshold from automaticThreshold()
    friend bool operator==(const ScreenOptions&, const ScreenOptions&) = default;
};

// ---- Presets ------------------------------------------------------------

// A preset chooses every picture option at once, for one kind of picture.
// Drawing is the defaults (the window's screen); Photo fits, places, tones
// and dithers a photo so that people recognise it, in a program that fits
// the calculator.
enum class Preset { Drawing, Photo };

struct PictureSettings {
    Fit fit = Fit::Stretch;
    ScreenOptions screen;
    bool optimise = false;  // the program of the fewest statements
    friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};

PictureSettings presetSettings(Preset preset, DisplayMode mode);

// ---- Options that go together -----------------------------------------

// Which options a front end's user set, as against the defaults and a
// preset's choices: the rules below are about what was asked for.
struct GivenOptions {
    bool fit = false, placement = false, threshold = false, colours = false, dither = false, light = false,
         tone = false;
    bool name = false, picture = false, storePicture = false, setup = false, optimise = false;
};

// The preset's choices for the options not given. A dark limit or the rules
// given mean no dithering; a preset that optimises does so unless optimise
// was given (off).
void applyPreset(Preset preset, const GivenOptions& given, PictureSettings& settings);

// Options that cannot act together; each front end words them itself.
enum class OptionConflict {
    None,
    NameWithoutCat,            // a program name, but no CAT file of programs
    PictureWithoutRecords,     // a Picture memory, but no picture records
    StorePictureWithRecords,   // StoPict, the set-up or optimising: they shape a
    SetupWithRecords,          // drawing program, not a picture record
    OptimiseWithRecords,
    PastLastPictureMemory,     // an album's pictures need memories past kPictureMemories
    InvertInColour,            // invert is for Monochrome
    ColoursInMonochrome,       // the colour match is for Colour
    DitherWithRules,           // dithering with the rules asked for
    SearchWithInvert,          // the search draws the picture's own tones
    ThresholdWithoutRules,     // a dark limit where the rules do not decide
    LightWithoutDither,        // the light dithering diffuses, without dithering
};

// The first conflict among the settings (after applyPreset) of a file that
// holds `pictures` pictures (an album when more than one; program.storePicture
// and program.pictureMemory are the first picture's).
OptionConflict optionConflict(const PictureSettings& settings, const ProgramSettings& program, int pictures,
                              const GivenOptions& given);

// ---- What the calculator holds --------------------------------------------

// A program of up to about this many bytes fits on an otherwise empty
// GRAPH 65; the models of 32 KiB hold about half as much.
inline constexpr std::uint64_t kPracticalCeiling = 60000;
inline constexpr std::uint64_t kSmallModelCeiling = 30000;

// The largest size target a front end takes (the most a program may take on
// the calculator): far past any program, so that it bounds only the number.
inline constexpr std::uint64_t kMaxSizeTarget = std::uint64_t{1} << 32;

// The colour each code stands for when colours are matched: blank is the
// paper (white), the others are the preview's colours. In Monochrome blue
// is ink, taken as black.
inline constexpr Rgb kPaper{255, 255, 255};

// The screen from a frame whose picture lies in `content` (the rest is
// margin), after options.tone. Cells that show no pixel of the content are
// blank; error diffusion stays within the cells that do.
void renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                  Screen& screen);

// ---- The best screen within a size ---------------------------------------

enum class FitOutcome {
    AsChosen,     // the screen the options choose; it may be larger than the size
    Searched,     // the screen the search found, within the size
    NothingFits,  // not even a blank screen's program fits the size; the screen is blank
};

struct ScreenFit {
    FitOutcome outcome = FitOutcome::AsChosen;
    std::size_t storedSize = 0;  // of the program `program` writes for the screen
    double error = 0;            // the screen's perceptual error
};

// renderScreen for a program written as `program` and of at most maxSize
// bytes on the calculator. A dithered or nearest-colour screen (not
// inverted) whose program is larger is replaced by the search's: the screen
// of least perceptual error (perceived lightness, or Oklab in Colour, blurred
// by one cell) whose program fits. Dither::Search always searches, within
// maxSize or, without one, within the size of Floyd-Steinberg's program.
// Other screens are rendered as chosen. Deterministic.
ScreenFit renderScreen(const Picture& picture, const PixelArea& content, const ScreenOptions& options,
                       const ProgramSettings& program, std::optional<std::size_t> maxSize, Screen& screen);

// Whether the window's decision list, with options.threshold, decides the
// cells: not with error diffusion, which always diffuses to the nearest
// colours, nor with ColourMatch::Nearest in Colour mode.
bool rulesDecide(const ScreenOptions& options);

// The cells x 1..128, y 1..64 from their samples, as options choose: the
// window's decision list with options.threshold (see rulesDecide), else the
// nearest colours or error diffusion; then options.invert. The window's pass
// is this with options that hold just its mode. The decision list clears the
// screen cells (x 1..127, y 1..63) first, and cells of column 128 and row 64
// that match no rule keep the code they had. Tone, placement and
// automaticThreshold act on a picture before it is sampled (renderScreen)
// and are not looked at here.
void classifyCells(const SampleBuffer& samples, const ScreenOptions& options, ScreenGrid& grid);

}  // namespace tavorin
