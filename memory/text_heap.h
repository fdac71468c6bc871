// TextHeap: the store behind new[] in the formatter program. Nearly every line
// read makes a text and releases it again once the line is written; serving
// those small blocks from per-size free lists, instead of from the C library's
// general allocator, takes most of the allocation work out of each line.
#pragma once

#include <cstddef>

// A block of at least `size` bytes, aligned for any object, or null when no
// memory is available. The caller owns it and hands it back to
// TextHeapRelease, and only there, on any thread.
void* TextHeapTake(std::size_t size) noexcept;

// Hands back a block from TextHeapTake; null is ignored. Small blocks are kept
// for the next take of their size class and never go back to the C library;
// the store so holds at most what was in use at its busiest, and memory stays
// flat however long the input. Large blocks go back at once.
void TextHeapRelease(void* pBlock) noexcept;

// The largest size served from the free lists; larger blocks come straight
// from the C library.
constexpr std::size_t kTextHeapLargestKept = 512;
