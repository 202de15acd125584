// What tavorin-convert writes for a screen: the program as text or as a CAT
// transfer file (one record a picture), its stored size on the calculator,
// and what that size calls for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/tavorin.h"

namespace tavorin::cli {

// "colour, 133 statements, 3103 bytes, 2466 bytes on the calculator": the
// summary of a program; its bytes are the file (or the record).
std::string programSummary(const char* modeName, const ProgramFile& program);

// The default program name for a picture: made from its file name without
// the folder and the extension.
std::string programNameForPicture(const std::string& path);

// The names of an album's records, in the pictures' order: each made from
// its picture's file name, or all from name when one is given; made unique.
std::vector<std::string> albumNames(const std::vector<std::string>& pictures, const std::string& name);

// Several pictures' programs in one CAT file, one record each in the order
// added, under names made unique beforehand (albumNames).
class Album {
public:
    explicit Album(const ProgramSettings& settings) : settings_(settings) {}

    void add(const std::string& picture, const std::string& name, const ScreenGrid& grid);

    struct Record {
        std::string picture, name;
        ProgramFile program;  // its bytes are the record
    };
    const std::vector<Record>& records() const { return records_; }
    std::uint64_t storedSize() const;
    std::string file() const;

private:
    ProgramSettings settings_;
    std::vector<Record> records_;
};

// A program of up to about this many bytes fits on an otherwise empty GRAPH 65.
inline constexpr std::uint64_t kPracticalCeiling = 60000;

// What a file's stored size calls for: nothing (empty message), a warning
// above the practical ceiling, or, past a limit the user set, a failure
// (which replaces the warning). several: the file holds several programs.
struct SizeVerdict {
    bool fails = false;
    std::string message;
};
SizeVerdict judgeSize(std::uint64_t storedSize, std::optional<std::uint64_t> maxSize, bool optimised,
                      bool several);

}  // namespace tavorin::cli
