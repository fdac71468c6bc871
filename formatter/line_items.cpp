#include "formatter/line_items.h"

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
