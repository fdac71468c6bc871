/*
 * Keeps copied input lines in a ring that doubles when full: keep adds at the back, writeUpTo
 * writes and frees from the front, and the destructor frees what was never written.
 */
#include "formatter/write/frozen_lines.h"

#include <cstring>
#include <new>

FrozenLines::~FrozenLines() {
    // Slots outside these count_ hold freed or unset pointers and must not be deleted.
    for (std::size_t index = 0; index < count_; ++index) {
        delete[] pKept_[(first_ + index) % capacity_].pText;
    }
    delete[] pKept_;
}

bool FrozenLines::keep(std::uint32_t number, const char* pText, std::size_t length) {
    if (count_ == capacity_) {
        // The ring grows only while more frozen lines wait than ever before:
        // it holds those of the lines waiting in the output queue.
        const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        Kept* pKept = new (std::nothrow) Kept[capacity];
        if (pKept == nullptr) {
            return false;
        }
        // Unwraps the ring, oldest first: with 16 entries and first_ 5, slots 5 to 15, then 0 to
        // 4, become 0 to 15.
        for (std::size_t index = 0; index < count_; ++index) {
            pKept[index] = pKept_[(first_ + index) % capacity_];
        }
        delete[] pKept_;
        pKept_ = pKept;
        capacity_ = capacity;
        first_ = 0;
    }
    char* pCopy = new (std::nothrow) char[length + 1];
    if (pCopy == nullptr) {
        return false;
    }
    std::memcpy(pCopy, pText, length);
    pCopy[length] = '\0';
    pKept_[(first_ + count_) % capacity_] = Kept{number, pCopy, length};
    ++count_;
    return true;
}

void FrozenLines::writeUpTo(std::FILE* pOutFile, std::uint32_t number, bool through) {
    while (count_ > 0) {
        Kept& line = pKept_[first_];
        // Numbers ascend, so the first line past the limit ends the loop: with 3, 5 and 7 kept,
        // number 5 writes 3, and with through also 5.
        if (through ? line.number > number : line.number >= number) {
            return;
        }
        std::fwrite(line.pText, 1, line.length, pOutFile);
        std::fputc('\n', pOutFile);
        delete[] line.pText;
        first_ = (first_ + 1) % capacity_;
        --count_;
    }
}
