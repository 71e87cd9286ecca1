/*
 * Lists each attached camera with its position in the list and its name. When none is found, it
 * fails with the no-camera exit code and a hint.
 */
#include <cstdio>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "commands.h"
#include "tool_error.h"

namespace orvica::tool {

std::span<const OptionDef> ListOptions() { return {}; }

int RunList(const CommandContext& context) {
    const Command& command = *FindCommand("list");
    const std::optional<ParsedOptions> options = ParseCommandLine(command, context);
    if (!options)
        return kExitOk;
    RequireNoPositionals(*options, command.name);

    CameraSession session;
    // The printed index is each camera's position in this returned list.
    const std::vector<std::string> cameras = session.ListCameras();
    if (cameras.empty())
        throw ToolError(kExitNoCamera, "no camera attached\n" + NoCameraHint());
    std::printf("%-6s %-28s %s\n", "Index", "Name", "Product id");
    // The SDK lists only cameras of its own model.
    for (size_t i = 0; i < cameras.size(); ++i)
        std::printf("%-6zu %-28s 0x%04X\n", i, cameras[i].c_str(), ORVICA_MODEL_PRODUCT_ID);
    return kExitOk;
}

}  // namespace orvica::tool
