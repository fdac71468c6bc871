#include "formatter/line_items.h"

#include <cstring>

InputStruct::~InputStruct() {}

OutputStruct::OutputStruct()
    : indentSpace(0), pCode(nullptr), pBrace(nullptr), filler(0), pComment(nullptr) {}

OutputStruct::~OutputStruct() {
    delete[] pCode;
    delete[] pBrace;
    delete[] pComment;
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
