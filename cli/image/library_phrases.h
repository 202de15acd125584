// What the decoding library says, in words a user understands. Every phrase
// of the library that we reword is in the table of library_phrases.cpp.
#pragma once

#include <string>

#include "failure.h"

namespace tavorin::cli {

// The library's messages read "client: reason (detail) reported by
// file:line (function)"; this keeps the reason and any detail, on one line.
std::string cleanLibraryMessage(const std::string& what);

// The error a library message means; `fallback` when no phrase is known.
Failure libraryError(const std::string& message, Failure::Kind fallback);

// A warning's text for the user: a known phrase reworded, else the message.
std::string libraryWarning(const std::string& message);

// Messages about the library itself, not the file, which the user is not shown.
bool libraryChatter(const std::string& message);

}  // namespace tavorin::cli
