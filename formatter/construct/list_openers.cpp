#include "formatter/construct/list_openers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "formatter/model/code_text.h"
#include "formatter/model/layout_text.h"

namespace list_openers {

namespace {

using code_text::ForEachInCode;
using layout::ContainsWord;
using layout::IsWordByte;

// The code before an opening brace, ending as pText does, makes it a list's
// brace, leaving out the compound literal (OpensCompoundLiteral). A name
// before the brace is left out: «__try {» and «if !consteval {» open blocks.
// pText is `length` bytes long.
bool EndsAsListOpener(const char* pText, std::size_t length) {
    if (length == 0) {
        return false;
    }
    const char last = pText[length - 1];
    if (last == '=' || last == '(' || last == '[' || last == ',' || last == '{') {
        return true;
    }
    return length >= 6 && std::memcmp(pText + length - 6, "return", 6) == 0 &&
           (length == 6 || !IsWordByte(pText[length - 7]));
}

// A byte of an operator's name after «operator» («=», «()», «<<=», «,»).
bool IsOperatorByte(char value) {
    return value != '\0' && std::strchr("=<>!+-*/%^&|~,[]()", value) != nullptr;
}

// The code pText[0, length), which ends with ")", ends with a parenthesised
// type where a value begins: the type of a compound literal («i = (Info)
// {», «return (struct point) {», «f(a, (T) {»). What stands before the
// group's "(" must open a list, and not as the name of an operator
// («A &operator=(const A &a) {», «operator,(A a) {» open function bodies).
bool OpensCompoundLiteral(const char* pText, std::size_t length) {
    // The "(" that the last ")" closes: the last one that opens the depth
    // the text has before that ")".
    const std::int32_t depth = code_text::ParenBalance(pText, length - 1);
    if (depth <= 0) {
        return false;
    }
    std::int32_t open = 0;
    std::size_t group = length;
    ForEachInCode<'(', ')'>(pText, length - 1, [&](std::size_t at) {
        open += pText[at] == '(' ? 1 : -1;
        if (pText[at] == '(' && open == depth) {
            group = at;
        }
        return true;
    });
    if (group == length) {
        return false;
    }
    std::size_t before = group;
    while (before > 0 && (pText[before - 1] == ' ' || pText[before - 1] == '\t')) {
        --before;
    }
    std::size_t name = before;
    while (name > 0 && IsOperatorByte(pText[name - 1])) {
        --name;
    }
    while (name > 0 && (pText[name - 1] == ' ' || pText[name - 1] == '\t')) {
        --name;
    }
    if (name >= 8 && std::memcmp(pText + name - 8, "operator", 8) == 0 &&
        (name == 8 || !IsWordByte(pText[name - 9]))) {
        return false;
    }
    return EndsAsListOpener(pText, before);
}

}  // namespace

bool OpensList(const char* pText, std::size_t length) {
    if (EndsAsListOpener(pText, length)) {
        return true;
    }
    return length > 0 && pText[length - 1] == ')' && OpensCompoundLiteral(pText, length);
}

bool EndsWithBlockWord(const char* pText, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && IsWordByte(pText[start - 1])) {
        --start;
    }
    const std::size_t wordLength = length - start;
    for (const char* pWord : {"else", "try", "do", "const", "override", "final", "noexcept",
                              "mutable", "volatile", "__try", "__finally"}) {
        if (std::strlen(pWord) == wordLength &&
            std::memcmp(pText + start, pWord, wordLength) == 0) {
            return true;
        }
    }
    return false;
}

bool HoldsHeadWord(const char* pText) {
    for (const char* pWord : {"struct", "class", "union", "enum", "namespace"}) {
        if (ContainsWord(pText, pWord)) {
            return true;
        }
    }
    return false;
}

namespace {

// True when a brace glued to the end of pText opens a block, not an
// initializer: after a word such as «else», «try» or «const» («void f()
// const{»), or in the head of a class, union, enumeration or namespace
// («struct S{», «enum class E : int{»).
bool GluedBraceOpensBlock(const char* pText) {
    return EndsWithBlockWord(pText, std::strlen(pText)) || HoldsHeadWord(pText);
}

}  // namespace

bool EndsWithWholeList(InputStruct* pPiece) {
    char* pText = pPiece->pData;
    const std::size_t length = std::strlen(pText);
    if (length < 2 || pText[length - 1] != '}') {
        return false;
    }
    const std::int32_t depth = code_text::BraceBalance(pText, length - 1);
    if (depth <= 0) {
        return false;
    }
    std::int32_t open = 0;
    std::size_t group = length;
    ForEachInCode<'{', '}'>(pText, length - 1, [&](std::size_t at) {
        open += pText[at] == '{' ? 1 : -1;
        if (pText[at] == '{' && open == depth) {
            group = at;
        }
        return true;
    });
    if (group == length || group == 0) {
        return false;
    }
    bool statement = false;
    ForEachInCode<';'>(pText + group, length - group, [&](std::size_t) {
        statement = true;
        return false;
    });
    if (statement) {
        return false;
    }
    if (code_text::BracketBalance(pText, group) > 0) {
        return true;  // an argument («g(a, MyType {}» of «g(a, MyType {});»)
    }
    const char last = pText[group - 1];
    if (IsWordByte(last) || last == '>') {
        // The test of a glued brace reads the text before the brace alone.
        pText[group] = '\0';
        const bool block = GluedBraceOpensBlock(pText);
        pText[group] = '{';
        return !block;
    }
    std::size_t before = group;
    while (before > 0 && (pText[before - 1] == ' ' || pText[before - 1] == '\t')) {
        --before;
    }
    return OpensList(pText, before);
}

}  // namespace list_openers
