#include "option_parser.h"

#include <algorithm>

#include "tool_error.h"

namespace orvica::tool {
namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
    for (const OptionSpec& spec : specs)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
    for (const OptionSpec& spec : specs)
        if (spec.shortName != 0 && spec.shortName == name)
            return &spec;
    return nullptr;
}

std::string Prefix(std::string_view command) { return command.empty() ? std::string() : std::string(command) + ": "; }

std::string SpellOut(const OptionSpec& spec) { return "--" + std::string(spec.name); }

}  // namespace

ParsedOptions ParsedOptions::Parse(std::span<const OptionSpec> specs, std::span<const std::string> args,
                                   std::string_view command) {
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positionals_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* spec = nullptr;
        std::optional<std::string> inlineValue;
        if (arg[1] == '-') {
            std::string_view body(arg);
            body.remove_prefix(2);
            const size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            spec = FindLong(specs, name);
            if (spec == nullptr)
                throw UsageError(Prefix(command) + "unknown option '--" + std::string(name) + "'");
            if (equals != std::string_view::npos)
                inlineValue = std::string(body.substr(equals + 1));
        } else {
            spec = FindShort(specs, arg[1]);
            if (spec == nullptr)
                throw UsageError(Prefix(command) + "unknown option '" + arg.substr(0, 2) + "'");
            if (arg.size() > 2) {
                if (spec->valueName.empty())
                    throw UsageError(Prefix(command) + "unknown option '" + arg + "'");
                inlineValue = arg.substr(2);
            }
        }

        if (spec->valueName.empty()) {
            if (inlineValue)
                throw UsageError(Prefix(command) + SpellOut(*spec) + " takes no value");
            parsed.values_[std::string(spec->name)] = std::string();
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw UsageError(Prefix(command) + SpellOut(*spec) + " needs a value (" + std::string(spec->valueName) +
                                 ")");
            inlineValue = args[++i];
        }
        parsed.values_[std::string(spec->name)] = *inlineValue;
    }
    return parsed;
}

std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::string FormatOptionHelp(std::span<const OptionSpec> specs) {
    std::vector<std::string> left;
    size_t width = 0;
    for (const OptionSpec& spec : specs) {
        std::string text = spec.shortName != 0 ? std::string("-") + spec.shortName + ", " : "    ";
        text += "--" + std::string(spec.name);
        if (!spec.valueName.empty())
            text += " " + std::string(spec.valueName);
        width = std::max(width, text.size());
        left.push_back(std::move(text));
    }
    std::string out;
    for (size_t i = 0; i < specs.size(); ++i) {
        out += "  " + left[i] + std::string(width - left[i].size() + 2, ' ');
        // Continuation lines of a long help text line up under its first line.
        std::string_view help = specs[i].help;
        for (size_t newline; (newline = help.find('\n')) != std::string_view::npos;) {
            out += std::string(help.substr(0, newline)) + "\n" + std::string(width + 4, ' ');
            help.remove_prefix(newline + 1);
        }
        out += std::string(help) + "\n";
    }
    return out;
}

}  // namespace orvica::tool
