#pragma once

#include <string>
#include <string_view>

namespace orvica::platform {

// Narrow text is UTF-8 and wide text UTF-16, the stand-ins for the ANSI code
// page and the system's wide characters. Both return false (and leave `out`
// empty) on text that is not valid in its encoding, such as an unpaired
// surrogate or a truncated UTF-8 sequence; nothing else makes them fail.
bool Utf16ToUtf8(std::u16string_view in, std::string& out);
bool Utf8ToUtf16(std::string_view in, std::u16string& out);

// Length of a zero-terminated UTF-16 text (null counts as empty).
size_t Utf16Length(const char16_t* text);

}  // namespace orvica::platform
