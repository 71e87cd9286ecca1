/*
 * Converts between UTF-16 and UTF-8 by hand, one code point at a time. At the first malformed unit
 * or byte it clears out and returns false, so out never holds partial output.
 */
#include "platform/utf_convert.h"

#include <cstdint>

namespace orvica::platform {

namespace {
// Inclusive ranges of the leading and trailing halves of a UTF-16 pair. Utf8ToUtf16 also uses them
// on decoded values to reject encoded surrogates.
bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
}  // namespace

bool Utf16ToUtf8(std::u16string_view in, std::string& out) {
    out.clear();
    // Every UTF-16 unit yields at least one byte, so in.size() is a lower bound on the output.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (IsHighSurrogate(cp)) {
            if (i + 1 >= in.size() || !IsLowSurrogate(in[i + 1])) {
                out.clear();
                return false;
            }
            // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then skips
            // the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(cp)) {
            out.clear();
            return false;
        }
        // The byte count follows the code point: U+00E9 takes the two-byte branch and gives C3 A9.
        // Only a decoded pair reaches the four-byte branch, so cp stays within 0x10FFFF there.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
    out.clear();
    // Each input byte yields at most one UTF-16 unit (four bytes give two), so in.size() is always
    // enough room.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<uint8_t>(in[i]);
        char32_t cp = 0;
        size_t extra = 0;
        char32_t minimum = 0;
        // Continuation bytes (10xxxxxx) and leads from 0xF8 up match no pattern and fall through
        // to the error branch.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            out.clear();
            return false;
        }
        // Written as a subtraction so i + extra cannot overflow; i < in.size() keeps in.size() - i
        // - 1 from wrapping.
        if (extra > in.size() - i - 1) {
            out.clear();
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(in[i + k]);
            if ((next & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past Unicode are not
        // text; passing them on would let two spellings name one file.
        if (cp < minimum || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
            out.clear();
            return false;
        }
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            // The reverse of the pairing in Utf16ToUtf8: 0x1F600 minus 0x10000 splits into D83D
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        i += extra + 1;
    }
    return true;
}

// Counts UTF-16 units up to the terminator, not code points, so a surrogate pair counts as 2.
size_t Utf16Length(const char16_t* text) {
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

}  // namespace orvica::platform
