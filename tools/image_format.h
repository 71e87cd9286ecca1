#ifndef ORVICA_TOOL_IMAGE_FORMAT_H
#define ORVICA_TOOL_IMAGE_FORMAT_H

#include <string>
#include <string_view>
#include <vector>

namespace orvica::tool {

// One file format of Orvica_SaveImage.
struct ImageFormat {
    int code;                    // the format code the SDK takes
    std::string_view name;       // the name on the command line and in %f
    std::string_view extension;  // the file extension, for %e
    std::string_view description;
};

// Every format, in code order.
const std::vector<ImageFormat>& ImageFormats();
// A comma-separated list of names, aliases, codes or "all"; duplicates are
// kept once, in the order first named.
std::vector<ImageFormat> ParseFormatList(std::string_view text);
// "bmp, raw, jpg100 (jpg, jpeg), ..." for help texts.
std::string FormatNamesForHelp();

}  // namespace orvica::tool

#endif
