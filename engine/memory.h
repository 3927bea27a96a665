#pragma once

#include <cstdint>

namespace veltrane {

// Bytes this process can still allocate: the memory the system has available, or less where the
// process's address-space limit leaves less. The largest value when neither can be read.
std::uint64_t availableMemory();

} // namespace veltrane
