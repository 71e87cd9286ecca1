// orvica: list, inspect and drive Tavrel cameras from the shell, through the
// public SDK interface alone.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "OrvicaSdk.h"
#include "commands.h"
#include "number_parse.h"
#include "stop_request.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

// The command lines come from Commands(), so a new table entry appears here unchanged; names are
// padded to nine columns.
void PrintUsage(std::FILE* out) {
    std::fputs("Usage: orvica [--device N] COMMAND [options]\n\nCommands:\n", out);
    for (const Command& command : Commands())
        std::fprintf(out, "  %-9s %s\n", std::string(command.name).c_str(), std::string(command.summary).c_str());
    std::fputs(
        "\nOptions before the command:\n"
        "  -d, --device N  camera number from orvica list (default 0)\n"
        "  -h, --help      show this help; orvica COMMAND --help shows a command's\n"
        "      --version   show the tool's and the SDK's version\n"
        "\n"
        "Without a camera attached, set ORVICA_SIM=3020 to plug in a simulated Tavrel\n"
        "camera (ORVICA_SIM=3020,3020 for two).\n"
        "\n"
        "Exit status: 0 success, 1 the camera or the SDK failed, 2 wrong command line,\n"
        "3 no camera attached.\n",
        out);
}

// Reads the options before the command name, then dispatches. The loop ends at the first argument
// not starting with '-', or at a lone "-", which becomes the command name and fails as unknown.
int Run(const std::vector<std::string>& args) {
    CommandContext context;
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (arg == "--version") {
            const unsigned version = static_cast<unsigned>(Orvica_GetDllVersion());
            std::printf("orvica tool, SDK version 0x%08X\n", version);
            return kExitOk;
        }
        // rfind(prefix, 0) tests for a prefix. "-d5" and "--device=5" carry their value inline,
        // which starts after the 9 characters of "--device=" or the 2 of "-d".
        if (arg == "-d" || arg == "--device" || arg.rfind("--device=", 0) == 0 || arg.rfind("-d", 0) == 0) {
            std::string value;
            if (arg == "-d" || arg == "--device") {
                if (i + 1 >= args.size())
                    throw UsageError("--device needs a value (N)\nTry 'orvica --help'.");
                value = args[++i];
            } else {
                value = arg.substr(arg[1] == '-' ? 9 : 2);
            }
            // ParseInteger's message is rethrown with the hint to read the help.
            try {
                context.deviceNumber = static_cast<int>(ParseInteger(value, 0, kMaxDeviceNumber, "--device"));
            } catch (const ToolError& error) {
                throw UsageError(std::string(error.what()) + "\nTry 'orvica --help'.");
            }
            continue;
        }
        throw UsageError("unknown option '" + arg + "'\nTry 'orvica --help'.");
    }
    // With no command name, the usage goes to stderr with status 2.
    if (i >= args.size()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    std::string name = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // "help snap" runs as "snap --help"; any words after the command name are dropped.
    if (name == "help") {
        if (rest.empty()) {
            PrintUsage(stdout);
            return kExitOk;
        }
        name = rest.front();
        rest = {"--help"};
    }
    const Command* command = FindCommand(name);
    if (command == nullptr)
        throw UsageError("unknown command '" + name + "'\nTry 'orvica --help'.");
    // The span refers to rest, which lives until run returns.
    context.args = rest;
    try {
        return command->run(context);
    } catch (const ToolError& error) {
        // Failures other than usage errors propagate unchanged; usage errors get a hint naming the
        // command.
        if (error.Status() != kExitUsage)
            throw;
        throw UsageError(std::string(error.what()) + "\nTry 'orvica " + name + " --help'.");
    }
}

}  // namespace
}  // namespace orvica::tool

int main(int argc, char** argv) {
    using namespace orvica::tool;
    // Handlers are installed before any command runs, so Ctrl-C sets the stop flag rather than
    // ending the process.
    InstallStopRequestHandlers();
    // With argc 0 the argument list is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    try {
        return Run(args);
    } catch (const ToolError& error) {
        std::fprintf(stderr, "orvica: %s\n", error.what());
        return error.Status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvica: %s\n", error.what());
        return kExitFailure;
    }
}
