#include "api/wide_path.h"

#include <cstring>
#include <string>

#include "platform/utf_convert.h"

namespace orvica {

bool WidePathToNarrow(const char16_t* wide, NarrowPath& narrow) {
    narrow[0] = '\0';
    std::string utf8;
    if (!platform::Utf16ToUtf8(std::u16string_view(wide, platform::Utf16Length(wide)), utf8))
        return false;
    // The terminator counts, and the last byte of the buffer stays spare.
    if (utf8.size() + 1 > kMaxNarrowPathBytes)
        return false;
    std::memcpy(narrow.data(), utf8.c_str(), utf8.size() + 1);
    return true;
}

}  // namespace orvica
