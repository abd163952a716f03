#include "data/memory.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glossmith {

#if defined(__linux__)

void* AllocateBlock(std::size_t size)
{
    // Map one block more than asked and cut it to a 2 MiB boundary, so that
    // every block can be one huge page. Fresh mappings read as zeros.
    const std::size_t mapped = size + kBlockSize;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    const std::uintptr_t tail = start + mapped - (aligned + size);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    if (block != nullptr)
        ::munmap(block, size);
}

#else

void* AllocateBlock(std::size_t size)
{
    void* p = ::operator new(size, std::align_val_t{kBlockSize});
    std::memset(p, 0, size);
    return p;
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    if (block != nullptr)
        ::operator delete(block, size, std::align_val_t{kBlockSize});
}

#endif

#if defined(__linux__) && defined(__GLIBC__)

void AdviseHeap() noexcept
{
    // The texts of the items live in the C heap, which grows at its top. The
    // heap is made to grow in large steps, and each new step is advised
    // before the items touch it (sbrk(0) only reads a variable).
    static std::uintptr_t advised = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (top == advised)
        return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (advised == 0) {
        ::mallopt(M_TOP_PAD, 64 << 20);
        // Setting the pad fixes the threshold for mapping large blocks on
        // their own; keep buffers of a few MiB in the heap, where they are
        // reused instead of mapped afresh each time.
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_MXFAST, 0);
        advised = top;
        return;
    }
    if (top > advised) {
        const std::uintptr_t from = advised & ~(page - 1);
        ::madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    }
    advised = top;
}

#else

void AdviseHeap() noexcept {}

#endif

}  // namespace glossmith
