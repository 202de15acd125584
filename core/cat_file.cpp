#include "cat_file.h"

#include <ostream>
#include <set>

#include "program.h"

namespace tavorin {

namespace {

bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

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
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (isNameCharacter(c) && name.size() < kMaxProgramName) name += c;
    }
    return name.empty() ? "PICTURE" : name;
}

std::vector<std::string> uniqueProgramNames(const std::vector<std::string>& names) {
    std::set<std::string> taken;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        std::string unique = name;
        for (std::size_t n = 2; taken.count(unique); ++n) {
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

}  // namespace tavorin
