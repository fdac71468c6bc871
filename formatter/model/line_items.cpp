#include "formatter/model/line_items.h"

#include <cstring>

#include "memory/record_pool.h"

namespace {
// Enough for the lines a deep queue holds back; beyond it records go back to
// the heap, so memory stays bounded.
constexpr std::int32_t kRecordsKept = 256;

// One store per thread and kind: a thread that formats a file takes and
// releases its records without a lock, and each store stays bounded by its
// limit. A record released on another thread joins that thread's store.
// The store has no destructor, so that reaching it costs no check of
// whether it has been made yet; a run empties its thread's stores when it
// ends (ReleaseKeptRecords), so a thread that has formatted its files holds
// none.
template <class Record>
RecordPool& Store() {
    thread_local RecordPool store(sizeof(Record), kRecordsKept);
    return store;
}
}  // namespace

template <class Record>
void* KeptRecord<Record>::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Records of another size (none is derived from) bypass the store.
    return size == sizeof(Record) ? Store<Record>().take() : ::operator new(size, std::nothrow);
}

template <class Record>
void KeptRecord<Record>::operator delete(void* pRecord) noexcept {
    Store<Record>().give(pRecord);
}

template <class Record>
void KeptRecord<Record>::releaseKept() {
    Store<Record>().drain();
}

template class KeptRecord<InputStruct>;
template class KeptRecord<OutputStruct>;

InputStruct::~InputStruct() {}

OutputStruct::OutputStruct()
    : indentSpace(0), pCode(nullptr), pBrace(nullptr), filler(0), pComment(nullptr) {}

OutputStruct::~OutputStruct() {
    delete[] pCode;
    delete[] pBrace;
    delete[] pComment;
}

void ReleaseKeptRecords() {
    KeptRecord<InputStruct>::releaseKept();
    KeptRecord<OutputStruct>::releaseKept();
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

const char* KeywordText(const OutputStruct& line) {
    const char* pText = line.pCode;
    if (line.cuddled == True) {
        ++pText;
        while (*pText == ' ') {
            ++pText;
        }
    }
    return pText;
}
