#ifndef ORVICA_TOOL_OPTION_PARSER_H
#define ORVICA_TOOL_OPTION_PARSER_H

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvica::tool {

// One option a command accepts: "--name VALUE", "--name=VALUE", "-x VALUE",
// "-xVALUE", or a plain switch when it takes no value.
struct OptionDef {
    std::string_view name;
    char shortName;              // 0: none
    std::string_view valueName;  // empty: a switch
    std::string_view help;
};

// The options and positional arguments of one command line. Every option
// keeps its last value; "--" ends the options.
class ParsedOptions {
public:
    static ParsedOptions Parse(std::span<const OptionDef> defs, std::span<const std::string> args,
                               std::string_view command);

    bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
    std::optional<std::string> Value(std::string_view name) const;
    const std::vector<std::string>& Positionals() const { return positionals_; }

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> positionals_;
};

// The option lines of a help text, aligned.
std::string FormatOptionHelp(std::span<const OptionDef> defs);

}  // namespace orvica::tool

#endif
