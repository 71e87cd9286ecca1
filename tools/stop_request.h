#ifndef ORVICA_TOOL_STOP_REQUEST_H
#define ORVICA_TOOL_STOP_REQUEST_H

namespace orvica::tool {

// Ctrl-C and SIGTERM ask a running command to stop at its next frame, so it
// still stops the stream and releases the camera.
void InstallStopRequestHandlers();
bool StopRequested();

}  // namespace orvica::tool

#endif
