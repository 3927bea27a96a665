#pragma once

class QIODevice;

namespace veltrane {

// Writes the robot commands (a NUL-terminated string of command bytes) to device, one
// write call per byte, and ignores the results: a device that is not open loses them.
// A null device sends nothing.
void sendCommands(QIODevice *device, const char *commands);

} // namespace veltrane
