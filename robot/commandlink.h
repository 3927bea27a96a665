#pragma once

class QIODevice;

namespace veltrane {

// Writes the robot commands (a NUL-terminated string of command bytes) to device, one
// write call per byte, and ignores the results. A null device, or one not open for
// writing, loses them without a call.
void sendCommands(QIODevice *device, const char *commands);

} // namespace veltrane
