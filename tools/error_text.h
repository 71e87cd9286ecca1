#ifndef ORVICA_TOOL_ERROR_TEXT_H
#define ORVICA_TOOL_ERROR_TEXT_H

#include <string>

namespace orvica::tool {

// "error 7 (capture geometry rejected)" for an SDK error code; unknown codes
// are named by number alone.
std::string DescribeErrorCode(int code);

}  // namespace orvica::tool

#endif
