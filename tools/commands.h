#ifndef ORVICA_TOOL_COMMANDS_H
#define ORVICA_TOOL_COMMANDS_H

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "option_parser.h"

namespace orvica::tool {

// Device numbers count the cameras of one model; the device table holds 32.
constexpr int kMaxDeviceNumber = 31;

// What every command receives: its own arguments and the options given
// before the command name.
struct CommandContext {
    std::span<const std::string> args;
    std::optional<int> deviceNumber;  // --device before the command
};

struct Command {
    std::string_view name;
    std::string_view synopsis;     // after "orvica NAME"
    std::string_view summary;      // one line for the command list
    std::string_view description;  // the body of NAME --help
    std::span<const OptionDef> (*options)();
    int (*run)(const CommandContext& context);
};

std::span<const Command> Commands();
const Command* FindCommand(std::string_view name);

// Parses a command's arguments against its options and the common ones
// (--device, --help); --help prints the command's help and returns nullopt.
std::optional<ParsedOptions> ParseCommandLine(const Command& command, const CommandContext& context);
void RequireNoPositionals(const ParsedOptions& options, std::string_view command);
std::optional<int> DeviceNumber(const ParsedOptions& options, const CommandContext& context);
std::string CommandHelp(const Command& command);

// The commands themselves, one file each.
std::span<const OptionDef> ListOptions();
int RunList(const CommandContext& context);
std::span<const OptionDef> InfoOptions();
int RunInfo(const CommandContext& context);
std::span<const OptionDef> SnapOptions();
int RunSnap(const CommandContext& context);
std::span<const OptionDef> PreviewOptions();
int RunPreview(const CommandContext& context);
std::span<const OptionDef> RegOptions();
int RunReg(const CommandContext& context);

}  // namespace orvica::tool

#endif
