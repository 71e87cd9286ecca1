#pragma once

#include <array>
#include <cstddef>

namespace orvica {

// Wide paths become narrow ones in a buffer of this size, terminator
// included, before the narrow operation runs.
inline constexpr size_t kNarrowPathBytes = 1024;
// The most a converted path may need, terminator included.
inline constexpr size_t kMaxNarrowPathBytes = 1023;

using NarrowPath = std::array<char, kNarrowPathBytes>;

// Converts a zero-terminated UTF-16 path. False when it is not valid UTF-16
// (an unpaired surrogate) or its UTF-8 form with the terminator needs more
// than 1023 bytes.
bool WidePathToNarrow(const char16_t* wide, NarrowPath& narrow);

}  // namespace orvica
