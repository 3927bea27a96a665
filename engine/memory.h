#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrane {

// Bytes this process can still allocate: the memory the system has available, or less where the
// process's address-space limit leaves less. The largest value when neither can be read.
std::uint64_t availableMemory();

// Memory for an array of the given bytes: from 1 MiB on, whole 2 MiB pages aligned to them, with
// the kernel asked to back them with huge pages (fewer page faults and TLB misses for a lattice's
// arrays); below, plain malloc. Throws std::bad_alloc when there is none.
void *allocateArray(std::size_t bytes);
void releaseArray(void *memory);
// Bytes allocateArray may take beyond those asked for, at most.
constexpr std::size_t kArraySlack = std::size_t(2) << 20;

// A standard allocator over allocateArray, for the lattice's large vectors.
template <class T>
struct ArrayAllocator
{
    using value_type = T;
    ArrayAllocator() = default;
    template <class U>
    ArrayAllocator(const ArrayAllocator<U> &)
    {
    }
    T *allocate(std::size_t count) { return static_cast<T *>(allocateArray(count * sizeof(T))); }
    void deallocate(T *memory, std::size_t) { releaseArray(memory); }
    template <class U>
    bool operator==(const ArrayAllocator<U> &) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const ArrayAllocator<U> &) const
    {
        return false;
    }
};

} // namespace veltrane
