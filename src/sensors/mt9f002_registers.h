/*
 * Holds only constexpr uint16_t addresses, so including it in both the driver and the simulated
 * sensor adds no code or state. No two entries share a value.
 */
#pragma once

#include <cstdint>

namespace orvica::mt9f002 {

// The 14-megapixel sensor's register addresses on its two-wire bus: one map
// for the driver that programs the sensor and the simulated sensor that
// answers it.
namespace reg {
// Every address in this map is even, and entries are listed by address except the last two.
constexpr uint16_t kChipVersion = 0x0000;
constexpr uint16_t kGroupedHold = 0x0104;
constexpr uint16_t kVtPixelClockDivider = 0x0300;
constexpr uint16_t kVtSystemClockDivider = 0x0302;
constexpr uint16_t kPrePllDivider = 0x0304;
constexpr uint16_t kPllMultiplier = 0x0306;
constexpr uint16_t kOpPixelClockDivider = 0x0308;
constexpr uint16_t kOpSystemClockDivider = 0x030A;
constexpr uint16_t kFrameLength = 0x0340;
constexpr uint16_t kLineLength = 0x0342;
// The start, end and output-size addresses for X and Y interleave, X first, two apart.
constexpr uint16_t kXStart = 0x0344;
constexpr uint16_t kYStart = 0x0346;
constexpr uint16_t kXEnd = 0x0348;
constexpr uint16_t kYEnd = 0x034A;
constexpr uint16_t kXOutputSize = 0x034C;
constexpr uint16_t kYOutputSize = 0x034E;
constexpr uint16_t kXOddIncrement = 0x0382;
constexpr uint16_t kScalingMode = 0x0400;
constexpr uint16_t kScaleFactor = 0x0404;
constexpr uint16_t kMinLineBlanking = 0x1148;
// These four also interleave, but Y comes first: Y start, X start, Y end, X end.
constexpr uint16_t kYStartCopy = 0x3002;
constexpr uint16_t kXStartCopy = 0x3004;
constexpr uint16_t kYEndCopy = 0x3006;
constexpr uint16_t kXEndCopy = 0x3008;
constexpr uint16_t kFrameLengthCopy = 0x300A;
constexpr uint16_t kLineLengthCopy = 0x300C;
constexpr uint16_t kIntegration = 0x3012;
constexpr uint16_t kReset = 0x301A;
constexpr uint16_t kReadMode = 0x3040;
// The gains run two apart in the order green1, blue, red, green2, global, not red-green-blue.
constexpr uint16_t kGreen1Gain = 0x3056;
constexpr uint16_t kBlueGain = 0x3058;
constexpr uint16_t kRedGain = 0x305A;
constexpr uint16_t kGreen2Gain = 0x305C;
constexpr uint16_t kGlobalGain = 0x305E;
constexpr uint16_t kSerialSetup = 0x31C6;
constexpr uint16_t kSerialFormat = 0x31AE;
}  // namespace reg

}  // namespace orvica::mt9f002
