#ifndef ORVICA_TOOL_FILE_PATTERN_H
#define ORVICA_TOOL_FILE_PATTERN_H

#include <string>
#include <string_view>
#include <vector>

#include "image_format.h"

namespace orvica::tool {

// A file-name pattern of `orvica snap`. Placeholders: %d or %0Nd the frame
// number (N up to 9 digits of zero padding), %f the format name, %e the
// file extension, %% a percent sign. Expansion is done here, never by printf.
class FilePattern {
public:
    explicit FilePattern(std::string_view pattern);

    bool HasFrameNumber() const { return hasFrameNumber_; }
    bool HasFormat() const { return hasFormat_; }
    std::string Expand(int frame, const ImageFormat& format) const;

private:
    enum class Kind { Text, Frame, Format, Extension };
    struct Piece {
        Kind kind;
        std::string text;
        int width = 0;
    };

    std::vector<Piece> pieces_;
    bool hasFrameNumber_ = false;
    bool hasFormat_ = false;
};

}  // namespace orvica::tool

#endif
