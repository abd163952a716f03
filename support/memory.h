// SPDX-License-Identifier: MIT
// Large blocks of memory for the collections of a whole game's items.
//
// Fresh memory costs a page fault on the first touch of every page, and on a
// virtual machine that fault is dear: a million items in 4 KiB pages spend
// more time faulting than working. These blocks come in 2 MiB units that the
// system may back with huge pages, one fault each.
#pragma once

#include <cstddef>

namespace glossmith {

inline constexpr std::size_t kBlockSize = std::size_t{2} << 20;

// A zero-filled block of size bytes (a multiple of kBlockSize). Throws
// std::bad_alloc when there is no memory.
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size) noexcept;

// Tunes the C heap for holding a whole game's texts (large growth steps,
// huge pages where the system has them). It changes the heap of the whole
// process, so each program's main calls it once, before any work; calling it
// again does nothing. Without it the heap keeps the C library's defaults.
void TuneAllocator() noexcept;

// Asks that the heap's pages from here on be huge pages too, where the
// platform allows it; the collections call it as they grow. Cheap when
// there is nothing new to advise.
void AdviseHeap() noexcept;

}  // namespace glossmith
