/*
 * Table-driven checks of WidePathToNarrow, which converts a UTF-16 path into the UTF-8 bytes of a
 * NarrowPath and reports whether it could. Each case gives the wide input, whether conversion
 * should succeed and the bytes expected. The cases cover characters that widen to two, three and
 * four bytes, the 1023-byte limit reached by plain and by three-byte characters, and unpaired
 * surrogates that must be refused. Output is compared only when conversion succeeds.
 */
#include "api/wide_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace orvica {
namespace {

// label names the case in test output, and narrow is ignored when converts is false.
struct WidePathCase {
    const char* label;
    std::u16string wide;
    bool converts;
    std::string narrow;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const WidePathCase& c, std::ostream* os) { *os << c.label; }

class WidePath : public ::testing::TestWithParam<WidePathCase> {};

TEST_P(WidePath, ConvertsOrRefuses) {
    const auto& c = GetParam();
    NarrowPath narrow;
    // Prefilling with 'x' means that a missing terminator would pull 'x' bytes into the compared
    // string and fail the check.
    narrow.fill('x');
    EXPECT_EQ(WidePathToNarrow(c.wide.c_str(), narrow), c.converts);
    if (c.converts) {
        // Reading through data() relies on a terminator inside the buffer.
        EXPECT_EQ(std::string(narrow.data()), c.narrow);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WidePath,
    ::testing::Values(
        WidePathCase{"ascii", u"/tmp/frame.bmp", true, "/tmp/frame.bmp"},
        WidePathCase{"accented", u"/tmp/caf\u00e9.bmp", true, "/tmp/caf\xc3\xa9.bmp"},
        WidePathCase{"japanese", u"/tmp/\u753b\u50cf.bmp", true, "/tmp/\xe7\x94\xbb\xe5\x83\x8f.bmp"},
        WidePathCase{"pair", u"/tmp/\U0001F4F7", true, "/tmp/\xf0\x9f\x93\xb7"},
        WidePathCase{"empty", u"", true, ""},
        // 1022 bytes and the terminator fill the 1023 bytes a path may use.
        WidePathCase{"longest", std::u16string(1022, u'a'), true, std::string(1022, 'a')},
        WidePathCase{"one byte too long", std::u16string(1023, u'a'), false, ""},
        WidePathCase{"far too long", std::u16string(5000, u'a'), false, ""},
        // 341 three-byte characters: 1023 bytes from only 341 wide ones.
        WidePathCase{"grows past the limit", std::u16string(341, u'\u753b'), false, ""},
        WidePathCase{"grows up to the limit", std::u16string(340, u'\u753b') + u"a", true,
                     [] {
                         // 340 three-byte characters give 1020 bytes, and the trailing 'a' brings
                         // the total to 1021. That sits just below the 1022 bytes allowed before
                         // the terminator.
                         std::string s;
                         for (int i = 0; i < 340; ++i)
                             s += "\xe7\x94\xbb";
                         return s + "a";
                     }()},
        WidePathCase{"lone high surrogate", u"/tmp/\xD800x", false, ""},
        WidePathCase{"lone low surrogate", std::u16string(u"/tmp/") + char16_t(0xDC00), false, ""},
        WidePathCase{"high surrogate at end", std::u16string(u"/tmp/") + char16_t(0xD83D), false, ""}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so any other
        // character becomes '_'; for example, "one byte too long" becomes one_byte_too_long.
        std::string name;
        for (char ch : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace orvica
