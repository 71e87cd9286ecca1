/*
 * Turns SDK error codes into message text by a linear search of a fixed table of codes and short
 * explanations.
 */
#include "error_text.h"

#include "OrvicaSdk.h"

namespace orvica::tool {
namespace {

struct ErrorRow {
    int code;
    const char* text;
};

// Row order does not matter; if a code appeared twice, its first row would be used.
constexpr ErrorRow kErrorRows[] = {
    {ORVICA_ERROR_NO_DEVICE, "no camera device, or not allowed while acquiring"},
    {ORVICA_ERROR_OPEN, "opening or selecting the camera failed"},
    {ORVICA_ERROR_THREAD, "a worker thread or its event could not be created"},
    {ORVICA_ERROR_WINDOW, "the preview window failed"},
    {ORVICA_ERROR_BUFFER, "buffer allocation or copy failed"},
    {ORVICA_ERROR_REGISTER, "register access refused"},
    {ORVICA_ERROR_GEOMETRY, "capture geometry rejected"},
    {ORVICA_ERROR_ACQUISITION, "acquisition failed or a frame was not delivered"},
    {ORVICA_ERROR_PARAMETER, "invalid parameter or value out of range"},
    {ORVICA_ERROR_NOT_SUPPORTED, "not supported by this camera"},
    {ORVICA_ERROR_CONVERSION, "text conversion, file or buffer-size failure"},
    {ORVICA_ERROR_TRANSFER, "transfer failure while streaming"},
    {ORVICA_ERROR_MASK_FILE, "mask file rejected"},
};

}  // namespace

// A listed code gives "error N (text)"; any other code gives just "error N".
std::string DescribeErrorCode(int code) {
    for (const ErrorRow& row : kErrorRows)
        if (row.code == code)
            return "error " + std::to_string(code) + " (" + row.text + ")";
    return "error " + std::to_string(code);
}

}  // namespace orvica::tool
