/*
 * Tells what a line of code is by comparing bytes of its zero-terminated text, without changing
 * the text or keeping state between calls. The three line tests share two small steps: AfterWord
 * matches a whole word and yields the place after it, and SkipBlanks moves on to the next thing to
 * look at. The function head test also needs the helpers for trailing qualifiers and lambdas,
 * which see only what the line itself holds.
 */
#include "formatter/model/code_shapes.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "formatter/model/layout_text.h"

namespace shapes {

using layout::IsWordByte;

// A text shorter than the word differs at its terminator, so the loop never reads past its end.
const char* AfterWord(const char* pText, const char* pWord) {
    for (; *pWord != '\0'; ++pText, ++pWord) {
        if (*pText != *pWord) {
            return nullptr;
        }
    }
    return IsWordByte(*pText) ? nullptr : pText;
}

const char* SkipBlanks(const char* pText) {
    while (*pText == ' ' || *pText == '\t') {
        ++pText;
    }
    return pText;
}

namespace {

bool IsBlank(char value) {
    return value == ' ' || value == '\t';
}

// The words that may stand between a function's ")" and its body.
bool IsQualifier(const char* pWord, std::size_t length) {
    // The word is not terminated, so the lengths must agree first: comparing three bytes alone
    // would take "con" for "const".
    for (const char* pQualifier : {"const", "volatile", "noexcept", "override", "final"}) {
        if (std::strlen(pQualifier) == length && std::strncmp(pWord, pQualifier, length) == 0) {
            return true;
        }
    }
    return false;
}

// True when [pFrom, pEnd) holds only blanks, qualifier words and "&".
bool OnlyQualifiers(const char* pFrom, const char* pEnd) {
    while (pFrom < pEnd) {
        // Each "&" is passed singly, which lets "&&" through as two.
        if (IsBlank(*pFrom) || *pFrom == '&') {
            ++pFrom;
            continue;
        }
        const char* pWord = pFrom;
        while (pFrom < pEnd && IsWordByte(*pFrom)) {
            ++pFrom;
        }
        // An empty word means the scan stopped at some other byte, such as the ";" of «f();» or
        // the "{" of «f() {».
        if (pFrom == pWord || !IsQualifier(pWord, static_cast<std::size_t>(pFrom - pWord))) {
            return false;
        }
    }
    return true;
}

// A lambda's introducer followed by its parameters: «](» with blanks allowed
// between, where the "[" is not that of «operator[]».
bool HoldsLambda(const char* pCode) {
    for (const char* pClose = std::strchr(pCode, ']'); pClose != nullptr;
         pClose = std::strchr(pClose + 1, ']')) {
        if (*SkipBlanks(pClose + 1) != '(') {
            continue;
        }
        const char* pOpen = pClose;
        while (pOpen > pCode && *pOpen != '[') {
            --pOpen;
        }
        const char* pBefore = pOpen;
        while (pBefore > pCode && IsBlank(pBefore[-1])) {
            --pBefore;
        }
        constexpr std::size_t kOperator = 8;  // "operator"
        // The length test comes first so that the comparison never starts before the line. In
        // «operator[](int i)» exactly eight bytes precede the "[", and the search goes on to the
        // next "]".
        const bool subscript = static_cast<std::size_t>(pBefore - pCode) >= kOperator &&
                               std::strncmp(pBefore - kOperator, "operator", kOperator) == 0;
        if (!subscript) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsNamespaceLine(const char* pCode) {
    // The first letter tells nearly every line apart without a call.
    if (pCode[0] != 'n' && pCode[0] != 'i' && pCode[0] != 'e') {
        return false;
    }
    const char* pRest = AfterWord(pCode, "inline");
    pRest = AfterWord(pRest != nullptr ? SkipBlanks(pRest) : pCode, "namespace");
    if (pRest != nullptr) {
        // A "}" means the block also closes here, as in «namespace a {}», so nothing stays open.
        return std::strchr(pRest, ';') == nullptr && std::strchr(pRest, '}') == nullptr;
    }
    pRest = AfterWord(pCode, "extern");
    if (pRest == nullptr) {
        return false;
    }
    pRest = SkipBlanks(pRest);
    for (const char* pLinkage : {"\"C\"", "\"C++\""}) {
        const std::size_t length = std::strlen(pLinkage);
        if (std::strncmp(pRest, pLinkage, length) == 0) {
            pRest = SkipBlanks(pRest + length);
            return *pRest == '\0' || (pRest[0] == '{' && pRest[1] == '\0');
        }
    }
    return false;
}

bool IsFunctionHead(const char* pCode) {
    const char* pParen = std::strrchr(pCode, ')');
    if (pParen == nullptr) {
        return false;
    }
    const char* pEnd = pCode + std::strlen(pCode);
    // Searched from the last ")", so an arrow inside the parameters is not seen; what follows the
    // arrow is not checked.
    const char* pArrow = std::strstr(pParen, "->");
    if (!OnlyQualifiers(pParen + 1, pArrow != nullptr ? pArrow : pEnd)) {
        return false;
    }
    for (const char* pWord : {"if", "for", "while", "switch", "catch", "return", "else", "do",
                              "case", "throw", "sizeof", "decltype"}) {
        if (AfterWord(pCode, pWord) != nullptr) {
            return false;
        }
    }
    return !HoldsLambda(pCode);
}

bool IsGotoLabel(const char* pCode) {
    const char* pRest = pCode;
    if (!IsWordByte(*pRest) || layout::IsDigit(*pRest)) {
        return false;
    }
    while (IsWordByte(*pRest)) {
        ++pRest;
    }
    // Measured before the blanks are skipped, so «public :» still compares as six bytes.
    const std::size_t length = static_cast<std::size_t>(pRest - pCode);
    pRest = SkipBlanks(pRest);
    // The second test turns away «a::b» and «done: x();».
    if (pRest[0] != ':' || pRest[1] != '\0') {
        return false;
    }
    for (const char* pWord : {"public", "protected", "private", "default", "signals", "slots",
                              "Q_SIGNALS", "Q_SLOTS"}) {
        if (std::strlen(pWord) == length && std::strncmp(pCode, pWord, length) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace shapes
