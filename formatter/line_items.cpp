#include "formatter/line_items.h"

#include <cstring>

#include "containers/record_pool.h"

namespace {
// Enough for the lines a deep queue holds back; beyond it records go back to
// the heap, so memory stays bounded.
constexpr std::int32_t kRecordsKept = 256;
RecordPool inputRecords(sizeof(InputStruct), kRecordsKept);
RecordPool outputRecords(sizeof(OutputStruct), kRecordsKept);

// Records of another size (none is derived from) bypass the store.
void* TakeRecord(RecordPool& pool, std::size_t size, std::size_t poolSize) {
    return size == poolSize ? pool.take() : ::operator new(size, std::nothrow);
}
}  // namespace

void* InputStruct::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return TakeRecord(inputRecords, size, sizeof(InputStruct));
}
// The plain form, for callers that rely on a failure being thrown.
void* InputStruct::operator new(std::size_t size) {
    return ::operator new(size);
}
void InputStruct::operator delete(void* pRecord) noexcept {
    inputRecords.give(pRecord);
}
void InputStruct::operator delete(void* pRecord, const std::nothrow_t&) noexcept {
    inputRecords.give(pRecord);
}

void* OutputStruct::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return TakeRecord(outputRecords, size, sizeof(OutputStruct));
}
void* OutputStruct::operator new(std::size_t size) {
    return ::operator new(size);
}
void OutputStruct::operator delete(void* pRecord) noexcept {
    outputRecords.give(pRecord);
}
void OutputStruct::operator delete(void* pRecord, const std::nothrow_t&) noexcept {
    outputRecords.give(pRecord);
}

InputStruct::~InputStruct() {}

OutputStruct::OutputStruct()
    : indentSpace(0), pCode(nullptr), pBrace(nullptr), filler(0), pComment(nullptr) {}

OutputStruct::~OutputStruct() {
    delete[] pCode;
    delete[] pBrace;
    delete[] pComment;
}

void ReleaseKeptRecords() {
    inputRecords.drain();
    outputRecords.drain();
}

void CleanInputStruct(InputStruct* pItem) {
    if (pItem == nullptr) {
        return;
    }
    delete[] pItem->pData;
    delete pItem;
}

bool CommentStaysOpen(const char* pComment) {
    if (pComment == nullptr) {
        return false;
    }
    // A comment text may be several comments of one line joined by blanks
    // («/* a */ /* b», «/* a */ // b»); it stays open when its last block
    // comment does. A line comment runs to the end and opens nothing.
    const char* pAt = pComment;
    for (;;) {
        while (*pAt != '\0' && static_cast<unsigned char>(*pAt) <= 0x20) {
            ++pAt;
        }
        if (pAt[0] != '/' || pAt[1] != '*') {
            return false;
        }
        const char* pCloser = std::strstr(pAt + 2, "*/");
        if (pCloser == nullptr) {
            return true;
        }
        pAt = pCloser + 2;
    }
}
