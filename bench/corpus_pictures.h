// The benchmark's corpus of test pictures, drawn afresh: line art, text,
// shapes, patterns and photo-like pictures, at the screen size and larger.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavorin::bench {

struct CorpusPicture {
    std::string name;  // also the file's stem
    std::string kind;  // "line art", "text", "shapes", "pattern", "photo"
    std::filesystem::path path;
};

// Writes the corpus into dir (made if missing) and lists it. Needs the
// DejaVu fonts for the text pictures.
std::vector<CorpusPicture> writeCorpus(const std::filesystem::path& dir);

}  // namespace tavorin::bench
