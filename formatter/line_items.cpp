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
    return pComment != nullptr && pComment[0] == '/' && pComment[1] == '*' &&
           std::strstr(pComment + 1, "*/") == nullptr;
}
