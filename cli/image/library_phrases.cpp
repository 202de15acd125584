#include "image/library_phrases.h"

namespace tavorin::cli {

namespace {

using Kind = Failure::Kind;

struct Phrase {
    const char* phrase;  // found anywhere in the library's message
    Kind kind;
    const char* detail;  // what the user reads; null: the message itself
};

constexpr const char* kEndOfFile = "unexpected end of file";

constexpr Phrase kPhrases[] = {
    {"Read Exception", Kind::Damaged, kEndOfFile},  // the PNG reader, at the end of the data
    {"Insufficient image data", Kind::Damaged, kEndOfFile},
    {"Unexpected end-of-file", Kind::Damaged, kEndOfFile},
    {"Premature end of", Kind::Damaged, kEndOfFile},
    // A coder that met a failed allocation says so after its own phrase
    // ("No data returned (file) [Cannot allocate memory]"); libjpeg asks for
    // a backing store once the memory it may use is spent.
    {"[Cannot allocate memory]", Kind::NeedsMemory, ""},
    {"Backing store not supported", Kind::NeedsMemory, ""},
    {"No data returned", Kind::Damaged, "no picture data"},
    {"Improper image header", Kind::Damaged, "its header is not valid"},
    {"Insufficient memory", Kind::NeedsMemory, ""},
    {"Memory allocation failed", Kind::NeedsMemory, ""},
    {"exceeds MemoryResource", Kind::NeedsMemory, ""},
    {"Unable to extend pixel cache", Kind::NeedsMemory, ""},
};

// Notes on what a file holds beside its pixels (colour profiles, text and
// time chunks, unknown tags), which the decoder passes over and which leave
// the picture as it is: nothing the user could act on.
constexpr const char* kChatter[] = {
    "Extending attribute value text is deprecated",
    "iCCP:", "sRGB:", "cHRM:", "tEXt:", "zTXt:", "iTXt:", "tIME:", "pHYs:", "eXIf:",
    "Unknown field with tag", "ASCII value for tag", "Incorrect count for field",
};

// A count of 16 digits or more is a negative number read as unsigned, or
// the like: it tells the user nothing.
bool hasAbsurdNumber(const std::string& message) {
    std::size_t digits = 0;
    for (const char c : message) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits >= 16) return true;
    }
    return false;
}

const Phrase* findPhrase(const std::string& message) {
    for (const Phrase& p : kPhrases)
        if (message.find(p.phrase) != std::string::npos) return &p;
    return nullptr;
}

}  // namespace

std::string cleanLibraryMessage(const std::string& what) {
    std::string s = what;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (auto by = s.find(" reported by "); by != std::string::npos) s.erase(by);
    if (auto colon = s.find(": "); colon != std::string::npos && s.find(' ') > colon)
        s.erase(0, colon + 2);
    // The detail is often the file name, which a blob does not have.
    for (const char* empty : {" ()", ", )"}) {
        for (auto at = s.find(empty); at != std::string::npos; at = s.find(empty)) {
            if (empty[0] == ',')
                s.replace(at, 3, ")");
            else
                s.erase(at, 3);
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

Failure libraryError(const std::string& message, Failure::Kind fallback) {
    const std::string clean = cleanLibraryMessage(message);
    if (const Phrase* p = findPhrase(clean)) return {p->kind, p->detail ? p->detail : clean};
    return {fallback, hasAbsurdNumber(clean) ? std::string() : clean};
}

std::string libraryWarning(const std::string& message) {
    const std::string clean = cleanLibraryMessage(message);
    const Phrase* p = findPhrase(clean);
    if (p && p->detail && *p->detail) return p->detail;
    return hasAbsurdNumber(clean) ? "the file is damaged" : clean;
}

bool libraryChatter(const std::string& message) {
    for (const char* c : kChatter)
        if (message.find(c) != std::string::npos) return true;
    return false;
}

}  // namespace tavorin::cli
