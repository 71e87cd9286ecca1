/*
 * Parses option values strictly, the whole text or nothing, and reports bad text or out-of-range
 * values as usage errors naming the option.
 */
#include "number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tool_error.h"

namespace orvica::tool {
namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted.append(text).append("'");
    return quoted;
}

}  // namespace

// The text is a sign, then an optional 0x, then digits: "-0x10" gives -16. A bare "0x" is too
// short for the prefix, so it is read as decimal and fails on the 'x'.
int64_t ParseInteger(std::string_view text, int64_t min, int64_t max, std::string_view what) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars accepts a sign of its own; a second one ("--5", "0x-5") is junk.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+')
        throw UsageError(std::string(what) + " must be a number, not " + Quoted(text));
    uint64_t magnitude = 0;
    // The digits are parsed into an unsigned magnitude, and the sign is applied afterwards.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error == std::errc::result_out_of_range)
        throw UsageError(std::string(what) + " " + Quoted(text) + " is too large");
    if (error != std::errc() || end != digits.data() + digits.size())
        throw UsageError(std::string(what) + " must be a number, not " + Quoted(text));

    // Range checks on the magnitude first, so no conversion can overflow.
    const std::string range = " must be between " + std::to_string(min) + " and " + std::to_string(max);
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
    // The magnitude must fit in int64_t so the negation below cannot overflow; min and max are
    // then checked on the signed value.
    if (magnitude > kLimit)
        throw UsageError(std::string(what) + range + ", not " + std::string(text));
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max)
        throw UsageError(std::string(what) + range + ", not " + std::string(text));
    return value;
}

// Only '+' is stripped; from_chars handles a '-' itself. chars_format::fixed allows no exponent,
// so "1e3" fails on trailing text, and isfinite rejects infinity and NaN.
double ParseDecimal(std::string_view text, double min, double max, std::string_view what) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        throw UsageError(std::string(what) + " must be a number, not " + Quoted(text));
    if (value < min || value > max) {
        char range[96];
        // %g prints the limits compactly, for example 0.5 and 100.
        std::snprintf(range, sizeof range, " must be between %g and %g", min, max);
        throw UsageError(std::string(what) + range + ", not " + std::string(text));
    }
    return value;
}

}  // namespace orvica::tool
