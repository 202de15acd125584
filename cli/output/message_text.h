// Names and texts as a message shows them on a terminal.
#pragma once

#include <string>

namespace tavorin::cli {

// The text with everything that a terminal would act on rather than show
// escaped, so that a message stays one line and reads as written: C0 and C1
// controls (the C1 ones as raw bytes or as UTF-8), bidirectional overrides,
// isolates and marks, line and paragraph separators, and bytes that are not
// UTF-8. Ends with a line feed.
std::string oneLine(const std::string& text);

}  // namespace tavorin::cli
