#include "formatter/decode/format_markers.h"

#include <cstring>
#include <initializer_list>

namespace {

bool IsBlank(char value) {
    return value == ' ' || value == '\t' || value == '\v' || value == '\f' || value == '\r';
}

// pText[0, length) with its blanks before and after left out.
void Trim(const char*& pText, std::size_t& length) {
    while (length > 0 && IsBlank(*pText)) {
        ++pText;
        --length;
    }
    while (length > 0 && IsBlank(pText[length - 1])) {
        --length;
    }
}

// Whether pText[at, length) begins with pWord; at moves past it when it does.
bool TakeWord(const char* pText, std::size_t length, std::size_t& at, const char* pWord) {
    const std::size_t wordLength = std::strlen(pWord);
    if (length - at < wordLength || std::memcmp(pText + at, pWord, wordLength) != 0) {
        return false;
    }
    at += wordLength;
    return true;
}

// What stands after the marker word: nothing, or blanks and a ':' with a
// reason after it. A word run on («offline», «on_off») is no marker.
bool EndsMarker(const char* pText, std::size_t length, std::size_t at) {
    if (at == length) {
        return true;
    }
    while (at < length && IsBlank(pText[at])) {
        ++at;
    }
    return at < length && pText[at] == ':';
}

// The marker the comment text pText[0, length) (without its comment opener
// and closer, blanks trimmed) is.
FormatMarker MarkerOfText(const char* pText, std::size_t length) {
    // Nearly every comment is told by its first byte.
    if (length == 0 || (pText[0] != 'k' && pText[0] != 'c' && pText[0] != '*')) {
        return FormatMarker::None;
    }
    for (const char* pName : {"kemptcpp", "clang-format"}) {
        std::size_t at = 0;
        if (!TakeWord(pText, length, at, pName)) {
            continue;
        }
        const std::size_t afterName = at;
        while (at < length && IsBlank(pText[at])) {
            ++at;
        }
        if (at == afterName) {
            return FormatMarker::None;
        }
        const std::size_t beforeWord = at;
        if (TakeWord(pText, length, at, "off") && EndsMarker(pText, length, at)) {
            return FormatMarker::Off;
        }
        at = beforeWord;
        if (TakeWord(pText, length, at, "on") && EndsMarker(pText, length, at)) {
            return FormatMarker::On;
        }
        return FormatMarker::None;
    }
    std::size_t at = 0;
    if (TakeWord(pText, length, at, "*INDENT-OFF*") && EndsMarker(pText, length, at)) {
        return FormatMarker::Off;
    }
    at = 0;
    if (TakeWord(pText, length, at, "*INDENT-ON*") && EndsMarker(pText, length, at)) {
        return FormatMarker::On;
    }
    return FormatMarker::None;
}

}  // namespace

FormatMarker FormatMarkerOf(const char* pLine, std::size_t length) {
    const char* pText = pLine;
    Trim(pText, length);
    if (length < 2 || pText[0] != '/') {
        return FormatMarker::None;
    }
    if (pText[1] == '/') {
        // A line comment that a backslash continues onto the next line holds
        // more than the marker.
        if (pText[length - 1] == '\\') {
            return FormatMarker::None;
        }
        const char* pBody = pText + 2;
        std::size_t bodyLength = length - 2;
        Trim(pBody, bodyLength);
        return MarkerOfText(pBody, bodyLength);
    }
    if (pText[1] != '*' || length < 4 || pText[length - 2] != '*' || pText[length - 1] != '/') {
        return FormatMarker::None;
    }
    // The comment must close where the line ends, at its first "*/": a
    // second comment after it, or code, makes the line more than a marker.
    std::size_t closer = 2;
    while (!(pText[closer] == '*' && pText[closer + 1] == '/')) {
        ++closer;
    }
    if (closer != length - 2) {
        return FormatMarker::None;
    }
    const char* pBody = pText + 2;
    std::size_t bodyLength = length - 4;
    Trim(pBody, bodyLength);
    return MarkerOfText(pBody, bodyLength);
}
