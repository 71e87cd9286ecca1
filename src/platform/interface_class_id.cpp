/*
 * Formats a class id as braced lower-case hex: 32 digits, 4 hyphens and 2 braces make 38
 * characters, plus the terminator, within the 40-byte buffer.
 */
#include "platform/interface_class_id.h"

#include <cstdio>

namespace orvica::platform {

std::string InterfaceClassText(const InterfaceClassId& id) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  id.data1, id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2],
                  id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

}  // namespace orvica::platform
