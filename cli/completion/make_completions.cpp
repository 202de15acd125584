// Writes the shell completions of tavorin-convert from its option table,
// the one --help is made from, so that they offer every option and every
// choice's words:
//   make_completions bash|zsh
#include <cstdio>
#include <iostream>
#include <string>

#include "options/help.h"

namespace {

using tavorin::cli::OptionWords;

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

void bash(const std::vector<OptionWords>& options) {
    std::vector<std::string> all;
    std::string cases;
    for (const OptionWords& o : options) {
        all.insert(all.end(), o.names.begin(), o.names.end());
        if (o.value.empty()) continue;
        cases += "        " + joined(o.names, "|") + ")\n            ";
        if (!o.choices.empty())
            cases += "COMPREPLY=($(compgen -W '" + joined(o.choices, " ") + "' -- \"$cur\"))";
        else if (o.file)
            cases += "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
        else
            cases += "COMPREPLY=()";
        cases += "\n            return ;;\n";
    }
    std::cout << "# bash completion for tavorin-convert, made from its options\n"
                 "_tavorin_convert() {\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i\n"
                 "    # --option=value arrives as three words: --option, = and the value.\n"
                 "    if [[ $cur == = ]]; then cur=; prev=${COMP_WORDS[COMP_CWORD-1]};\n"
                 "    elif [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
                 "    local options=1\n"
                 "    for ((i = 1; i < COMP_CWORD; i++)); do [[ ${COMP_WORDS[i]} == -- ]] && options=; done\n"
                 "    if [[ $options ]]; then\n"
                 "    case $prev in\n"
              << cases
              << "    esac\n"
                 "    if [[ $cur == -* ]]; then\n"
                 "        COMPREPLY=($(compgen -W '"
              << joined(all, " ")
              << "' -- \"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    fi\n"
                 "    # The pictures.\n"
                 "    compopt -o filenames 2>/dev/null\n"
                 "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                 "}\n"
                 "complete -F _tavorin_convert tavorin-convert\n";
}

// Text inside a single-quoted zsh _arguments spec.
std::string zshText(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else if (c == '[') out += '(';
        else if (c == ']') out += ')';
        else if (c == ':') out += "\\:";
        else out += c;
    }
    return out;
}

void zsh(const std::vector<OptionWords>& options) {
    std::cout << "#compdef tavorin-convert\n"
                 "# zsh completion for tavorin-convert, made from its options\n"
                 "_arguments -s -S \\\n";
    for (const OptionWords& o : options) {
        const std::string help = zshText(o.help);
        std::string action;
        if (!o.value.empty()) {
            action = ":" + zshText(o.value) + ":";
            action += !o.choices.empty() ? "(" + joined(o.choices, " ") + ")" : o.file ? "_files" : " ";
        }
        const std::string exclusive = o.names.size() > 1 ? "(" + joined(o.names, " ") + ")" : "";
        // A long option's value may also follow an = in the same word.
        for (const std::string& name : o.names) {
            const bool equals = !o.value.empty() && name.rfind("--", 0) == 0;
            std::cout << "  '" << exclusive << name << (equals ? "=" : "") << "[" << help << "]" << action << "' \\\n";
        }
    }
    std::cout << "  '*:picture:_files'\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shell = argc == 2 ? argv[1] : "";
    if (shell == "bash")
        bash(tavorin::cli::optionWords());
    else if (shell == "zsh")
        zsh(tavorin::cli::optionWords());
    else {
        std::fprintf(stderr, "usage: make_completions bash|zsh\n");
        return 2;
    }
    return 0;
}
