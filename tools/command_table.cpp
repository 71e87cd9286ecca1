/*
 * Holds the table of subcommands and the helpers their run functions can share: lookup by name,
 * help text, argument parsing and the device number. Each Command entry pairs its texts with two
 * functions defined elsewhere, one giving its options and one running it. Parsing and help both
 * append the common --device and --help options after the command's own, so every command accepts
 * them and lists them last.
 */
#include <cstdio>
#include <vector>

#include "commands.h"
#include "number_parse.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

// These come after each command's own options, and FindLong and FindShort return the first match,
// so a command option with the same name or letter would take precedence.
constexpr OptionDef kCommonOptions[] = {
    {"device", 'd', "N", "camera number from orvica list (default 0)"},
    {"help", 'h', "", "show this help"},
};

// Commands() returns this array, so the order here is the order of the command list; each
// description is printed as written under the usage line, newlines included.
constexpr Command kCommands[] = {
    {"list", "", "list the attached cameras with index, name and product id",
     "Lists the attached Tavrel cameras. The index is the number to give --device.", &ListOptions, &RunList},
    {"info", "", "show a camera's information record, limits, firmware and settings",
     "Prints the camera information record (largest image, gain and exposure ranges),\n"
     "the SDK and FPGA firmware versions and the camera's current settings.",
     &InfoOptions, &RunInfo},
    {"snap", "[options]", "take one or more frames and save them as image files",
     "Sets the capture options given, takes frames one at a time and saves each\n"
     "in every format asked for. Options not given keep the camera's settings,\n"
     "which the SDK remembers per camera between runs.\n"
     "\n"
     "The output pattern takes %d or %03d for the frame number (from 0), %f for\n"
     "the format name, %e for the file extension and %% for a percent sign.\n"
     "Default: frame-%03d.%e, or frame-%03d-%f.%e with several formats.",
     &SnapOptions, &RunSnap},
    {"preview", "[--seconds N] [options]", "stream frames and show the frame rate and dropped frames",
     "Streams frames for the given time and reports the frame rate: the rate the\n"
     "frames arrived at and the rate the camera measured, and the frames dropped\n"
     "(frames the SDK could not read or deliver). Ctrl-C stops early.",
     &PreviewOptions, &RunPreview},
    {"reg", "read|write sensor|fpga|eeprom ADDRESS [VALUE]", "read and write sensor, FPGA and EEPROM registers",
     "  orvica reg read TARGET ADDRESS [--count N]\n"
     "  orvica reg write TARGET ADDRESS VALUE\n"
     "\n"
     "Targets: sensor (16-bit address and value), fpga (8-bit address, 16-bit\n"
     "value), eeprom (12-bit address, 8-bit value; writes are read back and\n"
     "repeated until they hold). Numbers are decimal or hexadecimal with 0x.",
     &RegOptions, &RunReg},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// Linear, case-sensitive exact match; an unknown name gives nullptr.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// For list, whose synopsis is empty, the first line is "Usage: orvica list" with no trailing
// space; the description and the option lines follow after blank lines.
std::string CommandHelp(const Command& command) {
    std::string help = "Usage: orvica ";
    help.append(command.name);
    if (!command.synopsis.empty())
        help.append(" ").append(command.synopsis);
    help.append("\n\n").append(command.description).append("\n\nOptions:\n");
    std::vector<OptionDef> defs(command.options().begin(), command.options().end());
    defs.insert(defs.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
    help += FormatOptionHelp(defs);
    return help;
}

// The definitions are built as in CommandHelp, so the help shows exactly what is parsed. Parse
// errors are thrown before --help is checked, so "snap --bogus --help" fails on --bogus.
std::optional<ParsedOptions> ParseCommandLine(const Command& command, const CommandContext& context) {
    std::vector<OptionDef> defs(command.options().begin(), command.options().end());
    defs.insert(defs.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
    ParsedOptions parsed = ParsedOptions::Parse(defs, context.args, command.name);
    if (parsed.Has("help")) {
        std::fputs(CommandHelp(command).c_str(), stdout);
        return std::nullopt;
    }
    return parsed;
}

// Only the first extra argument is named in the message.
void RequireNoPositionals(const ParsedOptions& options, std::string_view command) {
    if (!options.Positionals().empty())
        throw UsageError(std::string(command) + ": unexpected argument '" + options.Positionals().front() +
                         "' (see orvica " + std::string(command) + " --help)");
}

// A --device after the command overrides one given before it; with neither, the result is nullopt.
// The value must lie in 0..kMaxDeviceNumber.
std::optional<int> DeviceNumber(const ParsedOptions& options, const CommandContext& context) {
    if (auto text = options.Value("device"))
        return static_cast<int>(ParseInteger(*text, 0, kMaxDeviceNumber, "--device"));
    return context.deviceNumber;
}

}  // namespace orvica::tool
