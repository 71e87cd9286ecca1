/*
 * Implements reg, which reads or writes registers in the sensor, FPGA or EEPROM space of the
 * selected camera. The positional arguments give the action, the target, the address and, for
 * write, the value. All of them are range-checked against the target's table entry before any
 * camera is opened, so usage errors need no camera. Reads may cover consecutive addresses with
 * --count.
 */
#include <cstdio>
#include <string>

#include "OrvicaSdk.h"
#include "camera_session.h"
#include "commands.h"
#include "error_text.h"
#include "number_parse.h"
#include "tool_error.h"

namespace orvica::tool {
namespace {

constexpr OptionDef kRegOptions[] = {
    {"count", 'c', "N", "read N consecutive registers (default 1)"},
};

// One register space of the camera: its address and value widths and the
// SDK calls that reach it.
struct RegisterTarget {
    std::string_view name;
    int64_t maxAddress;
    int64_t maxValue;
    int valueDigits;
    int (*read)(int handle, int address, int* ok);
    int (*write)(int handle, int address, int value);
};

// Sensor registers take 16-bit addresses and values, and FPGA registers take 8-bit addresses with
// 16-bit values. EEPROM registers take 12-bit addresses with byte values shown as two digits.
constexpr RegisterTarget kTargets[] = {
    {"sensor", 0xFFFF, 0xFFFF, 4, &Orvica_ReadRegisterEx, &Orvica_WriteRegisterEx},
    {"fpga", 0xFF, 0xFFFF, 4, &Orvica_Fpga_ReadRegister, &Orvica_Fpga_WriteRegister},
    {"eeprom", 0xFFF, 0xFF, 2, &Orvica_ReadSromID, &Orvica_WriteSromID},
};

// The name must match exactly, so case matters.
const RegisterTarget& FindTarget(const std::string& name) {
    for (const RegisterTarget& target : kTargets)
        if (target.name == name)
            return target;
    throw UsageError("reg: unknown register target '" + name + "' (sensor, fpga or eeprom)");
}

// Zero-pads to the given digit count, so Hex(0x1A, 4) gives 0x001A; wider values print in full.
std::string Hex(int64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<long long>(value));
    return text;
}

}  // namespace

std::span<const OptionDef> RegOptions() { return kRegOptions; }

int RunReg(const CommandContext& context) {
    const Command& command = *FindCommand("reg");
    const std::optional<ParsedOptions> options = ParseCommandLine(command, context);
    if (!options)
        return kExitOk;
    const std::vector<std::string>& args = options->Positionals();
    if (args.empty())
        throw UsageError("reg: say read or write (see orvica reg --help)");
    const std::string& action = args[0];
    if (action != "read" && action != "write")
        throw UsageError("reg: unknown action '" + action + "' (read or write)");
    const bool write = action == "write";
    const size_t expected = write ? 4 : 3;
    if (args.size() != expected)
        throw UsageError(write ? "reg: write takes a target, an address and a value (see orvica reg --help)"
                               : "reg: read takes a target and an address (see orvica reg --help)");
    const RegisterTarget& target = FindTarget(args[1]);
    const int address = static_cast<int>(ParseInteger(args[2], 0, target.maxAddress, "address"));
    // Only the FPGA space, whose addresses end at 0xFF, prints two-digit addresses.
    const int addressDigits = target.maxAddress > 0xFF ? 4 : 2;

    if (write) {
        if (options->Has("count"))
            throw UsageError("reg: --count goes with read");
        const int value = static_cast<int>(ParseInteger(args[3], 0, target.maxValue, "value"));
        CameraSession session;
        session.SelectCamera(DeviceNumber(*options, context));
        session.ForgetErrors();
        session.Check(target.write(session.Handle(), address, value),
                      "writing " + std::string(target.name) + " register " + Hex(address, addressDigits));
        std::printf("%s %s <- %s\n", std::string(target.name).c_str(), Hex(address, addressDigits).c_str(),
                    Hex(value, target.valueDigits).c_str());
        return kExitOk;
    }

    // The count may not exceed the size of the space, and the end is computed in 64 bits. For
    // example, 32 EEPROM registers from 0xFF0 would end at 0x100F, past 0xFFF, and are refused.
    const int count =
        static_cast<int>(ParseInteger(options->Value("count").value_or("1"), 1, target.maxAddress + 1, "--count"));
    if (address + static_cast<int64_t>(count) - 1 > target.maxAddress)
        throw UsageError("reg: reading " + std::to_string(count) + " registers from " + Hex(address, addressDigits) +
                         " runs past the last address " + Hex(target.maxAddress, addressDigits));
    CameraSession session;
    session.SelectCamera(DeviceNumber(*options, context));
    const int handle = session.Handle();
    for (int i = 0; i < count; ++i) {
        const int current = address + i;
        int code = 0;
        const std::optional<int> value =
            session.TryRead([&](int* ok) { return target.read(handle, current, ok); }, &code);
        // The first failed read ends the command with the code TryRead returned; lines already
        // printed stay.
        if (!value)
            session.FailWith("reading " + std::string(target.name) + " register " + Hex(current, addressDigits), code);
        // Masking keeps only the value's width, so a byte register read back as -1 shows as 0xFF
        // (255).
        const int64_t shown = *value & target.maxValue;
        std::printf("%s %s = %s (%lld)\n", std::string(target.name).c_str(), Hex(current, addressDigits).c_str(),
                    Hex(shown, target.valueDigits).c_str(), static_cast<long long>(shown));
    }
    return kExitOk;
}

}  // namespace orvica::tool
