#include "cat_file.h"

#include <map>
#include <ostream>
#include <set>

#include "program.h"

namespace tavorin {

namespace {

bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The base letters of U+00C0 to U+017F in capitals, one a code point; '*'
// marks a ligature (spelt out in baseLetters) and '-' a sign that is no
// letter. A table rather than a transliteration library: the core runs
// without a platform, and file names need only the Latin letters.
constexpr std::string_view kLatinBase =
    "AAAAAA*CEEEEIIIIDNOOOOO-OUUUUY**AAAAAA*CEEEEIIIIDNOOOOO-OUUUUY*Y"  // U+00C0-U+00FF
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII**JJKKKLLLLLLLLLL"
    "NNNNNNNNNOOOOOO**RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";  // U+0100-U+017F
static_assert(kLatinBase.size() == 0x180 - 0xC0);

std::string_view baseLetters(char32_t c) {
    switch (c) {
        case 0xC6: case 0xE6: return "AE";
        case 0xDE: case 0xFE: return "TH";
        case 0xDF: return "SS";
        case 0x132: case 0x133: return "IJ";
        case 0x152: case 0x153: return "OE";
        default: break;
    }
    if (c < 0xC0 || c >= 0x180 || kLatinBase[c - 0xC0] == '-') return {};
    return kLatinBase.substr(c - 0xC0, 1);
}

// The next character of a file name: UTF-8, or a single byte read as
// Latin-1 where the bytes are no UTF-8 (names written on older systems).
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 1 && at + length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (byte(at + i) & 0xC0) == 0x80;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (!valid) {
        ++at;
        return lead;
    }
    at += length;
    return c;
}

}  // namespace

void writeCrLf(std::ostream& out, std::string_view text) {
    out << text;
    out.write("\r\n", 2);
}

bool isProgramName(std::string_view name) {
    if (name.empty() || name.size() > kMaxProgramName) return false;
    for (const char c : name)
        if (!isNameCharacter(c)) return false;
    return true;
}

std::string programNameFrom(std::string_view text) {
    std::string name;
    const auto add = [&name](char c) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (isNameCharacter(c) && name.size() < kMaxProgramName) name += c;
    };
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = nextCharacter(text, at);
        if (c < 0x80)
            add(static_cast<char>(c));
        else
            for (const char letter : baseLetters(c)) add(letter);
    }
    return name.empty() ? "PICTURE" : name;
}

std::vector<std::string> uniqueProgramNames(const std::vector<std::string>& names) {
    std::set<std::string> taken;
    // The number each name tries next: the ones before it are all taken, so
    // that many pictures of one name cost a step each, not a step for each
    // picture before them.
    std::map<std::string, std::size_t> next;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        std::string unique = name;
        std::size_t& n = next.emplace(name, 2).first->second;
        for (; taken.count(unique); ++n) {
            const std::string number = std::to_string(n);
            const std::size_t keep = kMaxProgramName > number.size() ? kMaxProgramName - number.size() : 0;
            unique = name.substr(0, keep) + number;
        }
        taken.insert(unique);
        out.push_back(unique);
    }
    return out;
}

void writeCatRecord(std::ostream& out, std::string_view name, const std::vector<TokenLine>& lines) {
    writeCrLf(out, "%Header Record");
    writeCrLf(out, "Format:TXT");
    writeCrLf(out, "Communication SW:0");
    writeCrLf(out, "Data Type:PG");
    writeCrLf(out, "Capacity:" + std::to_string(storedSize(lines) + kCapacityExtra));
    writeCrLf(out, "File Name:" + std::string(name));
    writeCrLf(out, "Group Name:");
    writeCrLf(out, "Password:");
    writeCrLf(out, "Option1:NL");
    writeCrLf(out, "Option2:");
    writeCrLf(out, "Option3:");
    writeCrLf(out, "Option4:");
    writeCrLf(out, "%Data Record");
    writeLines(out, lines, Spelling::Cat);
    writeCrLf(out, "%End");
}

std::string programNameForPicture(std::string_view path) {
    const auto slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0 && base != "..") base = base.substr(0, dot);
    return programNameFrom(base);
}

std::vector<std::string> albumNames(const std::vector<std::string>& pictures, const std::string& name) {
    std::vector<std::string> wanted;
    wanted.reserve(pictures.size());
    for (const std::string& picture : pictures)
        wanted.push_back(name.empty() ? programNameForPicture(picture) : name);
    return uniqueProgramNames(wanted);
}

}  // namespace tavorin
