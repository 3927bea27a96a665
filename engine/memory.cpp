#include "memory.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace veltrane {

namespace {

// The value of a "Name: <kB> kB" line of /proc/meminfo, in bytes; the largest value without it.
std::uint64_t systemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> name >> kib >> unit) {
        if (name == "MemAvailable:")
            return kib * 1024;
    }
    return std::numeric_limits<std::uint64_t>::max();
}

// What the address-space limit leaves beside the address space already in use.
std::uint64_t addressSpaceLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages))
        return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t used = pages * std::uint64_t(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

std::uint64_t availableMemory()
{
    return std::min(systemAvailable(), addressSpaceLeft());
}

void *allocateArray(std::size_t bytes)
{
    constexpr std::size_t kHuge = kArraySlack;
    if (bytes < kHuge / 2) {
        if (void *memory = std::malloc(std::max<std::size_t>(bytes, 1)))
            return memory;
        throw std::bad_alloc();
    }
    if (bytes > std::numeric_limits<std::size_t>::max() - kHuge)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void *memory = std::aligned_alloc(kHuge, rounded);
    if (!memory)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the array is the same, in small pages.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void releaseArray(void *memory)
{
    std::free(memory);
}

} // namespace veltrane
