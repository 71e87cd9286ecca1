/*
 * Parses an output file-name pattern once into a list of literal and placeholder pieces, then
 * expands it for each frame and format without printf. The constructor throws a usage error on an
 * empty pattern or an unknown placeholder, so a bad pattern fails before any frame is taken.
 */
#include "file_pattern.h"

#include "tool_error.h"

namespace orvica::tool {

FilePattern::FilePattern(std::string_view pattern) {
    if (pattern.empty())
        throw UsageError("the output file pattern is empty");
    std::string text;
    // Runs of literal characters, %% escapes included, become one Text piece; clear leaves the
    // moved-from string empty for the next run.
    auto flushText = [&] {
        if (!text.empty())
            pieces_.push_back({Kind::Text, std::move(text)});
        text.clear();
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            text += pattern[i];
            continue;
        }
        const size_t start = i++;
        if (i < pattern.size() && pattern[i] == '%') {
            text += '%';
            continue;
        }
        int width = 0;
        size_t digits = 0;
        // At most two width digits are read: "%03d" gives width 3, "%10d" gives 10 and is rejected
        // below, and "%123d" stops at '3' and is reported as "%123".
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && digits < 2) {
            width = width * 10 + (pattern[i] - '0');
            ++i;
            ++digits;
        }
        const char kind = i < pattern.size() ? pattern[i] : '\0';
        if (kind == 'd' && width <= 9) {
            flushText();
            pieces_.push_back({Kind::Frame, {}, width});
            hasFrameNumber_ = true;
        } else if ((kind == 'f' || kind == 'e') && digits == 0) {
            flushText();
            pieces_.push_back({kind == 'f' ? Kind::Format : Kind::Extension, {}});
            hasFormat_ = hasFormat_ || kind == 'f';
        } else {
            // The quoted text runs from the '%' through the offending character, or to the end
            // when the pattern ends early, as in "img%".
            const std::string placeholder(pattern.substr(start, i - start + (kind != '\0' ? 1 : 0)));
            throw UsageError("unknown placeholder '" + placeholder +
                             "' in the output file pattern (use %d, %03d, %f, %e or %%)");
        }
    }
    flushText();
}

std::string FilePattern::Expand(int frame, const ImageFormat& format) const {
    std::string name;
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
            case Kind::Text:
                name += piece.text;
                break;
            case Kind::Frame: {
                const std::string number = std::to_string(frame);
                // Padding only widens: frame 7 at width 3 gives "007", and frame 1234 stays
                // "1234".
                if (static_cast<int>(number.size()) < piece.width)
                    name.append(static_cast<size_t>(piece.width) - number.size(), '0');
                name += number;
                break;
            }
            case Kind::Format:
                name += format.name;
                break;
            case Kind::Extension:
                name += format.extension;
                break;
        }
    }
    return name;
}

}  // namespace orvica::tool
