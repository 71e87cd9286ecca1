#include "api/wide_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace orvica {
namespace {

struct WidePathCase {
    const char* label;
    std::u16string wide;
    bool converts;
    std::string narrow;
};

class WidePath : public ::testing::TestWithParam<WidePathCase> {};

TEST_P(WidePath, ConvertsOrRefuses) {
    const auto& c = GetParam();
    NarrowPath narrow;
    narrow.fill('x');
    EXPECT_EQ(WidePathToNarrow(c.wide.c_str(), narrow), c.converts);
    if (c.converts) {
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
        WidePathCase{"exactly1023", std::u16string(1023, u'a'), true, std::string(1023, 'a')},
        WidePathCase{"over1023", std::u16string(1024, u'a'), false, ""},
        // 342 three-byte characters: 1026 bytes from only 342 wide ones.
        WidePathCase{"grows past the buffer", std::u16string(342, u'\u753b'), false, ""},
        WidePathCase{"lone high surrogate", u"/tmp/\xD800x", false, ""},
        WidePathCase{"lone low surrogate", std::u16string(u"/tmp/") + char16_t(0xDC00), false, ""},
        WidePathCase{"high surrogate at end", std::u16string(u"/tmp/") + char16_t(0xD83D), false, ""}),
    [](const auto& info) {
        std::string name;
        for (char ch : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace orvica
