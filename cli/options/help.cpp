/*
 * Turns the options defined in a CLI::App into two forms: the help text, wrapped to a fixed width
 * with descriptions in a column, and OptionWords records of names, values and short help. Both
 * walk app.get_options() and pass over positionals, so an option added to the app appears in both
 * with no change here. For the help text, names() builds the left column and wrapped() fills the
 * lines.
 */
#include "options/help.h"

#include <algorithm>
#include <sstream>

#include "program_name.h"

namespace tavorin::cli {

namespace {

constexpr std::size_t kWidth = 79;   // columns of every line
constexpr std::size_t kColumn = 24;  // where descriptions start

// `text` in lines of at most kWidth, the first starting after `lead`, the
// others indented to `indent`.
std::string wrapped(std::string lead, const std::string& text, std::size_t indent) {
    // Reading by words folds runs of spaces and line breaks in the text into single spaces.
    std::istringstream words(text);
    std::string out, line = std::move(lead), word;
    bool first = true;
    while (words >> word) {
        const std::size_t length = line.size() + (first ? 0 : 1) + word.size();
        // The first word stays beside the lead even if it is too long, so a lead is not left on a
        // line alone. It also gets no space before it, as the lead brings its own padding.
        if (!first && length > kWidth) {
            out += line + "\n";
            line = std::string(indent, ' ') + word;
        } else {
            line += (first ? "" : " ") + word;
        }
        first = false;
    }
    return out + line + "\n";
}

std::string names(const CLI::Option& option) {
    std::string text;
    for (const std::string& s : option.get_snames()) text += (text.empty() ? "-" : ", -") + s;
    // Four spaces are the width of "-x, ", so long names line up whether or not a short one comes
    // first.
    if (text.empty()) text = "    ";
    bool firstLong = option.get_snames().empty();
    for (const std::string& l : option.get_lnames()) {
        text += (firstLong ? "--" : ", --") + l;
        firstLong = false;
    }
    // A flag expects no items, so no value is shown after its names.
    if (option.get_items_expected_max() > 0) text += " " + option.get_type_name();
    return text;
}

bool isChoice(const std::string& value) { return value.find('|') != std::string::npos; }

}  // namespace

std::string helpText(const CLI::App& app) {
    std::string text = std::string("Usage: ") + kProgram + " [OPTION]... IMAGE...\n";
    text += wrapped("", app.get_description(), 0);
    text += "\n" + wrapped("", "An IMAGE of - is read from standard input, and its program goes to standard "
                               "output.",
                           0);
    // Groups are kept in the order in which their first options were defined, which becomes the
    // order of the sections.
    std::vector<std::string> groups;
    for (const CLI::Option* option : app.get_options())
        if (option->nonpositional() &&
            std::find(groups.begin(), groups.end(), option->get_group()) == groups.end())
            groups.push_back(option->get_group());
    for (const std::string& group : groups) {
        text += "\n" + group + ":\n";
        for (const CLI::Option* option : app.get_options()) {
            if (!option->nonpositional() || option->get_group() != group) continue;
            // At least two spaces must part names and description: a lead of 22 characters is
            // padded to 24, one of 23 moves the description down a line.
            std::string lead = "  " + names(*option);
            // A long name gets its description on the next line.
            lead = lead.size() + 2 <= kColumn ? lead + std::string(kColumn - lead.size(), ' ')
                                              : lead + "\n" + std::string(kColumn, ' ');
            // wrapped() measures its lead as a single line, so what precedes the break is put out
            // first and only the 24 spaces after it count towards the width.
            const std::size_t cut = lead.rfind('\n');
            text += cut == std::string::npos ? wrapped(lead, option->get_description(), kColumn)
                                             : lead.substr(0, cut + 1) +
                                                   wrapped(lead.substr(cut + 1), option->get_description(), kColumn);
        }
    }
    text += "\n" + wrapped("", "Numbers are plain decimal. Exit status: 0 when every picture converted, 1 when "
                               "one failed, 2 for a usage error. The manual: man tavorin-convert",
                           0);
    return text;
}

std::vector<OptionWords> optionWordsOf(const CLI::App& app) {
    std::vector<OptionWords> all;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional()) continue;
        OptionWords words;
        for (const std::string& s : option->get_snames()) words.names.push_back("-" + s);
        for (const std::string& l : option->get_lnames()) words.names.push_back("--" + l);
        if (option->get_items_expected_max() > 0) {
            words.value = option->get_type_name();
            // A type name without a bar leaves choices empty.
            if (isChoice(words.value)) {
                std::istringstream in(words.value);
                // A metavariable among the words ("N|auto") is no word to offer.
                for (std::string choice; std::getline(in, choice, '|');)
                    if (std::any_of(choice.begin(), choice.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                        words.choices.push_back(choice);
            }
            // Searching backwards from position 0 can match only there, which makes this a test of
            // how the name starts.
            words.file = words.value.rfind("FILE", 0) == 0;
        }
        // The description to its first ';', cut at a word to fit a menu.
        std::string help = option->get_description().substr(0, option->get_description().find(';'));
        // Cutting at a space no later than index 57 leaves at most 57 characters, and the dots
        // bring that to 60.
        if (help.size() > 60) help = help.substr(0, help.rfind(' ', 57)) + "...";
        words.help = help;
        all.push_back(std::move(words));
    }
    return all;
}

}  // namespace tavorin::cli
