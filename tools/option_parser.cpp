/*
 * Parses one command's arguments against its option definitions into a map of last values and a
 * list of positionals, and formats aligned help lines for the same definitions. Switches are
 * stored with an empty value, so Has tells whether one was given. Every error is thrown as a usage
 * error prefixed with the command name.
 */
#include "option_parser.h"

#include <algorithm>

#include "tool_error.h"

namespace orvica::tool {
namespace {

const OptionDef* FindLong(std::span<const OptionDef> defs, std::string_view name) {
    for (const OptionDef& def : defs)
        if (def.name == name)
            return &def;
    return nullptr;
}

// The nonzero check keeps options without a short letter from ever matching.
const OptionDef* FindShort(std::span<const OptionDef> defs, char name) {
    for (const OptionDef& def : defs)
        if (def.shortName != 0 && def.shortName == name)
            return &def;
    return nullptr;
}

std::string Prefix(std::string_view command) { return command.empty() ? std::string() : std::string(command) + ": "; }

std::string SpellOut(const OptionDef& def) { return "--" + std::string(def.name); }

}  // namespace

ParsedOptions ParsedOptions::Parse(std::span<const OptionDef> defs, std::span<const std::string> args,
                                   std::string_view command) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", any text not starting with '-', and everything after "--" are positionals;
        // "-5" is read as option letter 5 and fails unless one is defined.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positionals_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionDef* def = nullptr;
        std::optional<std::string> inlineValue;
        // The long form splits at the first '=', so "--device=3" looks up device with the value 3.
        if (arg[1] == '-') {
            std::string_view body(arg);
            body.remove_prefix(2);
            const size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            def = FindLong(defs, name);
            if (def == nullptr)
                throw UsageError(Prefix(command) + "unknown option '--" + std::string(name) + "'");
            if (equals != std::string_view::npos)
                inlineValue = std::string(body.substr(equals + 1));
        } else {
            def = FindShort(defs, arg[1]);
            if (def == nullptr)
                throw UsageError(Prefix(command) + "unknown option '" + arg.substr(0, 2) + "'");
            // Extra characters after a short letter are its value, as in "-d3"; switches cannot be
            // bundled, so "-hx" is an unknown option.
            if (arg.size() > 2) {
                if (def->valueName.empty())
                    throw UsageError(Prefix(command) + "unknown option '" + arg + "'");
                inlineValue = arg.substr(2);
            }
        }

        if (def->valueName.empty()) {
            if (inlineValue)
                throw UsageError(Prefix(command) + SpellOut(*def) + " takes no value");
            parsed.values_[std::string(def->name)] = std::string();
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw UsageError(Prefix(command) + SpellOut(*def) + " needs a value (" + std::string(def->valueName) +
                                 ")");
            // The next argument is taken as the value even when it starts with '-', so "--device
            // --help" makes "--help" the device value.
            inlineValue = args[++i];
        }
        // A repeated option overwrites its earlier value.
        parsed.values_[std::string(def->name)] = *inlineValue;
    }
    return parsed;
}

std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
    // The transparent std::less<> lets a string_view look up the map without building a string.
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

// Works in two passes. The first builds each left column, with four spaces standing in for a
// missing short letter, and finds the widest; the second pads every line to that width plus two.
// "-d, --device N" is 14 characters, so with it widest each help text starts after 18 characters,
// as do continuation lines.
std::string FormatOptionHelp(std::span<const OptionDef> defs) {
    std::vector<std::string> left;
    size_t width = 0;
    for (const OptionDef& def : defs) {
        std::string text = def.shortName != 0 ? std::string("-") + def.shortName + ", " : "    ";
        text.append("--").append(def.name);
        if (!def.valueName.empty())
            text.append(" ").append(def.valueName);
        width = std::max(width, text.size());
        left.push_back(std::move(text));
    }
    std::string out;
    for (size_t i = 0; i < defs.size(); ++i) {
        out += "  " + left[i] + std::string(width - left[i].size() + 2, ' ');
        // Continuation lines of a long help text line up under its first line.
        std::string_view help = defs[i].help;
        for (size_t newline; (newline = help.find('\n')) != std::string_view::npos;) {
            out += std::string(help.substr(0, newline)) + "\n" + std::string(width + 4, ' ');
            help.remove_prefix(newline + 1);
        }
        out += std::string(help) + "\n";
    }
    return out;
}

}  // namespace orvica::tool
