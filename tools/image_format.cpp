/*
 * Defines the SDK's save formats and turns a comma-separated command-line list into formats,
 * resolving names, aliases and single-digit codes. Aliases and codes index the format list
 * directly, so its entries must stay in code order.
 */
#include "image_format.h"

#include <algorithm>

#include "tool_error.h"

namespace orvica::tool {
namespace {

struct FormatAlias {
    std::string_view alias;
    int code;
};

constexpr FormatAlias kAliases[] = {
    {"jpg", 2}, {"jpeg", 2}, {"jpeg100", 2}, {"jpeg70", 3}, {"jpeg20", 4}, {"tiff", 6},
};

// Names are tried first, then aliases, then a digit 0 to 6; the caller has already lowercased the
// text.
const ImageFormat* FindFormat(std::string_view name) {
    for (const ImageFormat& format : ImageFormats())
        if (format.name == name)
            return &format;
    for (const FormatAlias& alias : kAliases)
        if (alias.alias == name)
            return &ImageFormats()[static_cast<size_t>(alias.code)];
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '6')
        return &ImageFormats()[static_cast<size_t>(name[0] - '0')];
    return nullptr;
}

}  // namespace

const std::vector<ImageFormat>& ImageFormats() {
    // Built on the first call; each entry's position must equal its code.
    static const std::vector<ImageFormat> kFormats = {
        {0, "bmp", "bmp", "BMP, uncompressed"},
        {1, "raw", "raw", "the image bytes as held, rows padded to 4 bytes, no header"},
        {2, "jpg100", "jpg", "JPEG, quality 100"},
        {3, "jpg70", "jpg", "JPEG, quality 70"},
        {4, "jpg20", "jpg", "JPEG, quality 20"},
        {5, "png", "png", "PNG"},
        {6, "tif", "tif", "TIFF, uncompressed"},
    };
    return kFormats;
}

std::vector<ImageFormat> ParseFormatList(std::string_view text) {
    std::vector<ImageFormat> formats;
    // Duplicates are detected by code, so "jpg,jpg100,2" yields one entry.
    auto add = [&](const ImageFormat& format) {
        const bool known =
            std::any_of(formats.begin(), formats.end(), [&](const ImageFormat& f) { return f.code == format.code; });
        if (!known)
            formats.push_back(format);
    };
    size_t start = 0;
    // The <= lets the item after the last comma be read. For "png,bmp" the items are "png" (comma
    // at 3) and "bmp" (find gives npos, clamped to 7); then start is 8 and the loop ends. An empty
    // text or a trailing comma gives an empty name, which is rejected as unknown.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        std::string name(text.substr(start, comma - start));
        // ASCII-only lowercasing, so "PNG" matches png.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (name == "all") {
            for (const ImageFormat& format : ImageFormats())
                add(format);
        } else if (const ImageFormat* format = FindFormat(name)) {
            add(*format);
        } else {
            throw UsageError("unknown image format '" + name + "' (formats: " + FormatNamesForHelp() + ")");
        }
        start = comma + 1;
    }
    return formats;
}

std::string FormatNamesForHelp() {
    return "bmp, raw, jpg100 (jpg), jpg70, jpg20, png, tif (tiff), or the codes 0 to 6; all for every one";
}

}  // namespace orvica::tool
