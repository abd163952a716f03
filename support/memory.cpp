// SPDX-License-Identifier: MIT
#include "support/memory.h"

#include <mutex>
#include <new>

#include "support/platform.h"

namespace glossmith {

void* AllocateBlock(std::size_t size)
{
    void* block = platform::MapAligned(size, kBlockSize);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    platform::UnmapAligned(block, size, kBlockSize);
}

void TuneAllocator() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] { platform::TuneHeap(); });
}

void AdviseHeap() noexcept
{
    platform::AdviseHeapGrowth();
}

}  // namespace glossmith
