#include "formatter/model/line_items.h"

#include <cstring>
#include <new>

#include "formatter/model/code_text.h"
#include "formatter/model/indent_struct.h"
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

namespace {

bool IsWordByte(char value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value == '_';
}

// For each byte, one more than the index in pIndentWords of the keyword that
// begins with it, or 0.
struct KeywordIndex {
    std::int8_t word[256];
    constexpr KeywordIndex() : word() {
        const char letters[] = "iwfecd";  // the first letters of pIndentWords, in order
        for (int i = 0; letters[i] != '\0'; ++i) {
            word[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i + 1);
        }
    }
};
constexpr KeywordIndex kKeywordIndex;

}  // namespace

std::int8_t LeadingWordOf(const char* pText) {
    // The six words begin with six different letters, so the first byte
    // names the one candidate; most lines begin with none of them.
    const int word = kKeywordIndex.word[static_cast<unsigned char>(pText[0])] - 1;
    if (word < 0) {
        return -1;
    }
    // Byte by byte, so that a shorter text ends the test at its NUL.
    const char* pWord = pIndentWords[word];
    std::size_t length = 1;
    for (; pWord[length] != '\0'; ++length) {
        if (pText[length] != pWord[length]) {
            return -1;
        }
    }
    if (IsWordByte(pText[length])) {
        return -1;
    }
    if (word == kDefaultWord) {
        const char* pAfter = pText + length;
        while (*pAfter == ' ' || *pAfter == '\t') {
            ++pAfter;
        }
        if (*pAfter != ':') {
            return -1;
        }
    }
    return static_cast<std::int8_t>(word);
}

namespace {

// pKeywordText, which ends with ':' and begins with the keyword of index
// word (or -1), ends with a label's ':': a case label, whatever its
// expression, or words and blanks before the ':' and nothing else.
bool EndsWithLabel(const char* pKeywordText, int word) {
    if (word == kCaseWord || word == kDefaultWord) {
        return true;
    }
    const char* pAt = pKeywordText;
    while (IsWordByte(*pAt) || *pAt == ' ' || *pAt == '\t') {
        ++pAt;
    }
    return pAt != pKeywordText && pAt[0] == ':' && pAt[1] == '\0';
}

}  // namespace

// The facts of the code or brace text, worked out again whenever one of
// them is set.
void OutputStruct::measure() const {
    const char* pText = pCode != nullptr ? pCode : pBrace;
    const std::size_t length = pText != nullptr ? std::strlen(pText) : 0;
    summary.length = static_cast<std::int64_t>(length);
    summary.lastByte = length > 0 ? pText[length - 1] : '\0';
}

std::size_t OutputStruct::lengthBeforeLineComment() const {
    const std::size_t length = textLength();
    // Nearly every line holds no "//" at all.
    if (pCode == nullptr || std::strstr(pCode, "//") == nullptr) {
        return length;
    }
    std::size_t end = length;
    code_text::ForEachInCode<'/'>(pCode, length, [&](std::size_t at) {
        if (at + 1 < length && pCode[at + 1] == '/') {
            end = at;
            return false;
        }
        return true;
    });
    while (end > 0 && (pCode[end - 1] == ' ' || pCode[end - 1] == '\t')) {
        --end;
    }
    return end;
}

bool OutputStruct::labelBeforeColon() const {
    return EndsWithLabel(KeywordText(*this), leadingWord());
}

void OutputStruct::widenInputLines(const OutputStruct& other) {
    const LineSummary& theirs = other.summary;
    summary.frozen = summary.frozen || theirs.frozen;
    if (theirs.firstInputLine == 0) {
        return;
    }
    if (summary.firstInputLine == 0 || theirs.firstInputLine < summary.firstInputLine) {
        summary.firstInputLine = theirs.firstInputLine;
    }
    if (theirs.lastInputLine > summary.lastInputLine) {
        summary.lastInputLine = theirs.lastInputLine;
    }
}

char* JoinedText(const char* pFirst, std::size_t firstLength, const char* pSecond,
                 std::size_t secondLength, bool blank) {
    char* pJoined = new (std::nothrow) char[firstLength + secondLength + (blank ? 2 : 1)];
    if (pJoined == nullptr) {
        return nullptr;
    }
    std::memcpy(pJoined, pFirst, firstLength);
    char* pTo = pJoined + firstLength;
    if (blank) {
        *pTo++ = ' ';
    }
    std::memcpy(pTo, pSecond, secondLength);
    pTo[secondLength] = '\0';
    return pJoined;
}

char* JoinedText(const char* pFirst, const char* pSecond, bool blank) {
    return JoinedText(pFirst, std::strlen(pFirst), pSecond, std::strlen(pSecond), blank);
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
