/*
 * Checks the conversions between UTF-16 and UTF-8 text: valid strings must convert both ways to
 * the exact expected other form. Invalid input in either direction must return false and leave the
 * output empty rather than partly filled. Utf16Length counts units of zero-terminated text and
 * takes null as length zero.
 */
#include "platform/utf_convert.h"

#include <gtest/gtest.h>

namespace orvica::platform {
namespace {

struct RoundTrip {
    std::u16string wide;
    std::string narrow;
};

TEST(UtfConvert, ValidTextConvertsBothWays) {
    // Cases cover the empty string, ASCII, two- and three-byte forms, a surrogate pair that
    // becomes four bytes, and the lowest and highest code points of the two- and three-byte forms.
    const RoundTrip cases[] = {
        {u"", ""},
        {u"Orvica-Tavrel-Vexa_01", "Orvica-Tavrel-Vexa_01"},
        {u"\u00e9\u00df", "\xc3\xa9\xc3\x9f"},
        {u"\u753b\u50cf", "\xe7\x94\xbb\xe5\x83\x8f"},
        {u"\U0001F4F7", "\xf0\x9f\x93\xb7"},
        {u"\uFFFF\u0080\u07FF\u0800", "\xef\xbf\xbf\xc2\x80\xdf\xbf\xe0\xa0\x80"},
    };
    for (const auto& c : cases) {
        std::string narrow;
        std::u16string wide;
        EXPECT_TRUE(Utf16ToUtf8(c.wide, narrow));
        EXPECT_EQ(narrow, c.narrow);
        EXPECT_TRUE(Utf8ToUtf16(c.narrow, wide));
        EXPECT_EQ(wide, c.wide);
    }
}

// A lone high surrogate, a lone low one, a pair in the wrong order and a high surrogate followed
// by a plain letter.
TEST(UtfConvert, InvalidUtf16IsRefused) {
    const std::u16string cases[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xDC00)),
        std::u16string{char16_t(0xDC00), char16_t(0xD800)},
        std::u16string{u'a', char16_t(0xD83D), u'b'},
    };
    for (const auto& wide : cases) {
        // Pre-filled so the test sees that failure clears the output instead of leaving old or
        // partial text.
        std::string narrow = "stale";
        EXPECT_FALSE(Utf16ToUtf8(wide, narrow));
        EXPECT_TRUE(narrow.empty());
    }
}

TEST(UtfConvert, InvalidUtf8IsRefused) {
    const std::string cases[] = {
        "\x80",              // continuation without a lead
        "\xc3",              // truncated
        "a\xe7\x94",         // truncated at the end
        "\xc0\xaf",          // overlong '/'
        "\xed\xa0\x80",      // an encoded surrogate
        "\xf4\x90\x80\x80",  // past U+10FFFF
        "\xff",
    };
    for (const auto& narrow : cases) {
        std::u16string wide = u"stale";
        EXPECT_FALSE(Utf8ToUtf16(narrow, wide)) << narrow;
        EXPECT_TRUE(wide.empty());
    }
}

TEST(UtfConvert, LengthOfZeroTerminatedText) {
    EXPECT_EQ(Utf16Length(nullptr), 0u);
    EXPECT_EQ(Utf16Length(u""), 0u);
    EXPECT_EQ(Utf16Length(u"abc"), 3u);
}

}  // namespace
}  // namespace orvica::platform
