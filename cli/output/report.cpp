/*
 * Turns a picture's or an album's report into the lines printed for it, in the order the entries
 * were added. reportText picks the form for each kind of entry: failures and warnings go through
 * about, files written through summary. Both end in oneLine, which escapes control characters in
 * file names and adds the line feed, so the lines can simply be joined.
 */
#include "output/report.h"

#include <cstdio>

#include "output/message_text.h"
#include "program_name.h"

namespace tavorin::cli {

namespace {

// A picture as messages name it: "-" is standard input.
std::string pictureName(const std::string& file) { return file == "-" ? "(standard input)" : file; }

// An empty file name shows as '' so that the message does not seem to lack its subject.
std::string about(const std::string& file, const std::string& what) {
    return oneLine(std::string(kProgram) + ": " + (file.empty() ? "''" : pictureName(file)) + ": " + what);
}

const char* modeName(DisplayMode mode) { return mode == DisplayMode::Colour ? "colour" : "monochrome"; }

// "image.bmp -> image.txt: colour, 133 statements, 3103 bytes, 2466 bytes on the calculator";
// a picture record gives its memory, "colour, Picture1, 9057 bytes, ...".
std::string summary(const Report::Written& w) {
    // The whole line is built raw and escaped once at the end; escaping a part earlier would add a
    // line feed in its middle.
    std::string line = pictureName(w.picture) + " -> " + (w.target == "-" ? "(standard output)" : w.target);
    if (!w.name.empty()) line += " (" + w.name + ")";
    const std::string content = w.pictureMemory ? "Picture" + std::to_string(w.pictureMemory)
                                                : std::to_string(w.statements) +
                                                      (w.statements == 1 ? " statement" : " statements");
    line += std::string(": ") + modeName(w.mode) + ", " + content + ", " + std::to_string(w.bytes) + " bytes, " +
            std::to_string(w.storedSize) + " bytes on the calculator";
    // Zero is a valid error and is printed as 0.0000; only a negative value means that no search
    // was made.
    if (w.searchedError >= 0) {
        char error[32];
        std::snprintf(error, sizeof error, "%.4f", w.searchedError);
        line += std::string(", searched to perceptual error ") + error;
    }
    if (!w.preview.empty()) line += ", preview " + w.preview;
    return oneLine(line);
}

}  // namespace

std::string reportText(const Report& report, bool quiet) {
    std::string text;
    for (const auto& entry : report.entries) {
        // Failures are tested before quiet, so quiet drops warnings and summaries but no failure.
        // After the first two kinds only Written is left, so std::get cannot throw.
        if (const auto* failed = std::get_if<Report::Failed>(&entry))
            text += about(failed->file, describe(failed->failure));
        else if (quiet)
            continue;
        else if (const auto* warned = std::get_if<Report::Warned>(&entry))
            text += about(warned->file, "warning: " + warned->warning);
        else
            text += summary(std::get<Report::Written>(entry));
    }
    return text;
}

}  // namespace tavorin::cli
