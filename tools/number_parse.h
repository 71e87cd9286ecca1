#ifndef ORVICA_TOOL_NUMBER_PARSE_H
#define ORVICA_TOOL_NUMBER_PARSE_H

#include <cstdint>
#include <string_view>

namespace orvica::tool {

// Whole-text number parsing: an empty text, trailing characters, overflow or
// a value outside [min, max] is a usage error naming `what`. Integers take a
// 0x prefix for hexadecimal (register addresses and values are written so).
int64_t ParseInteger(std::string_view text, int64_t min, int64_t max, std::string_view what);
double ParseDecimal(std::string_view text, double min, double max, std::string_view what);

}  // namespace orvica::tool

#endif
