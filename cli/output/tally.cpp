/*
 * Sums up a run in one closing line. Each report goes through count, which gathers the refused
 * files and, for an album, whether its file was written; text then builds the line from these, so
 * it comes after the last count.
 */
#include "output/tally.h"

#include <algorithm>

#include "output/message_text.h"

namespace tavorin::cli {

Tally::Tally(const std::vector<std::string>& pictures, std::string album)
    : pictures_(pictures), album_(std::move(album)) {}

void Tally::count(const Report& report) {
    if (!album_.empty()) albumWritten_ = report.ok;
    for (const auto& entry : report.entries) {
        const auto* failed = std::get_if<Report::Failed>(&entry);
        // The comparison relies on the load kinds coming first in the enum, up to kLastLoadKind.
        if (!failed) continue;
        // In an album only loading refuses a picture: the rest is about the
        // album's file as a whole.
        if (!album_.empty() && failed->failure.kind > Failure::kLastLoadKind) continue;
        // Several failures in a row about one file count once; only the last name is compared.
        if (refused_.empty() || refused_.back() != failed->file) refused_.push_back(failed->file);
    }
}

std::string Tally::text() const {
    const std::size_t total = pictures_.size(), refused = refused_.size();
    std::string line = std::to_string(total) + " pictures: " + std::to_string(total - refused) + " converted, " +
                       std::to_string(refused) + " refused";
    // Up to kNamed refused files are listed by name, as in "5 pictures: 4 converted, 1 refused:
    // a.png".
    if (refused > 0 && refused <= kNamed) {
        line += ":";
        for (std::size_t i = 0; i < refused; ++i)
            line += (i ? ", " : " ") + (refused_[i] == "-" ? std::string("(standard input)") : refused_[i]);
    } else if (refused > 0) {
        line += " (see above)";
    }
    if (!album_.empty() && !albumWritten_)
        line += "; " + (album_ == "-" ? std::string("standard output") : album_) + " was not written";
    return oneLine(line);
}

}  // namespace tavorin::cli
