// The command line: every option of tavorin-convert, read into the core's
// and the loader's own types, and checked together in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/decode_picture.h"
#include "image/decode_sandbox.h"
#include "tavorin/tavorin.h"

namespace tavorin::cli {

// What parsing ends with when there is nothing to convert: help or the
// version for standard output (status 0), or a usage error for standard
// error (status 2).
struct ParseEnd {
    int status = 0;
    std::string text;
};

struct Options {
    // How a picture becomes the calculator's screen (the mode is screen.mode),
    // after the preset's choices for the options not given.
    Preset preset = Preset::Drawing;
    LoadRequest load;
    ScreenOptions screen;

    // The program file.
    ProgramFormat format = ProgramFormat::Text;
    std::string name;                      // empty: made from each picture's file name
    std::optional<bool> setup;             // unset: on for cat, off for text
    bool optimise = false;
    int picture = 1;                       // picture records: the (first) Picture memory
    int storePict = 0;                     // 1..6: programs end with StoPict, the first into this memory
    std::optional<std::uint64_t> maxSize;  // unset: only the warning

    // Where the files go and what is said.
    std::string output;   // empty: beside each picture; "-": standard output
    std::string preview;  // empty: none
    bool force = false;
    bool quiet = false;

    // How the pictures are decoded.
    unsigned jobs = 0;  // 0: one for each processor
    SandboxLimits limits;

    std::vector<std::string> images;

    std::optional<ParseEnd> end;  // set: nothing to convert

    // The program size above which a warning says it may not fit: a photo's
    // program in Monochrome is meant for the 32 KiB models too.
    std::uint64_t sizeCeiling() const;
    // The settings of the program file of picture `index` of an album (0
    // for a picture on its own): an album's pictures fill the Picture
    // memories in order.
    ProgramSettings settings(std::size_t index = 0) const {
        const int next = static_cast<int>(index);
        return {format, setup.value_or(format == ProgramFormat::Cat), optimise, storePict ? storePict + next : 0,
                picture + next};
    }
    bool catFile() const { return format == ProgramFormat::Cat || format == ProgramFormat::PictureRecord; }
    const char* extension() const { return catFile() ? ".cat" : ".txt"; }
    // Several pictures into one CAT file.
    bool album() const { return catFile() && !output.empty() && images.size() > 1; }
};

Options parse(int argc, char** argv);

}  // namespace tavorin::cli
