/*
 * Classifies a directive by its first word and moves the running indentation accordingly, so that
 * only the first branch of a conditional has a lasting effect on it. The state between calls is a
 * stack in the caller's ConditionalDepths, so directives must come in file order.
 */
#include "formatter/construct/conditional_depths.h"

#include <cstddef>
#include <cstring>

#include "formatter/model/layout_text.h"

namespace {

using layout::IsWordByte;

}  // namespace

Conditional ConditionalOf(const char* pText) {
    const char* pName = pText + 1;
    while (*pName == ' ' || *pName == '\t') {
        ++pName;
    }
    std::size_t length = 0;
    while (IsWordByte(pName[length])) {
        ++length;
    }
    // The length test keeps «#if» from matching «ifdef», whose first two bytes are the same.
    const auto named = [pName, length](const char* pWord) {
        return std::strlen(pWord) == length && std::strncmp(pName, pWord, length) == 0;
    };
    if (named("if") || named("ifdef") || named("ifndef")) {
        return Conditional::Opens;
    }
    if (named("elif") || named("elifdef") || named("elifndef") || named("else")) {
        return Conditional::Branch;
    }
    return named("endif") ? Conditional::Closes : Conditional::None;
}

void BalanceConditional(std::int32_t& currentIndent, const char* pDirective,
                        ConditionalDepths& depths) {
    const Conditional kind = ConditionalOf(pDirective);
    if (kind == Conditional::Opens) {
        if (depths.open < ConditionalDepths::kLevels) {
            depths.atIf[depths.open] = currentIndent;
            depths.inFirst[depths.open] = true;
        }
        // Stopping at the type's maximum keeps the count from turning negative, and with it the
        // array index.
        if (depths.open < INT16_MAX) {
            ++depths.open;
        }
        return;
    }
    if (kind == Conditional::None || depths.open == 0) {
        return;
    }
    // Taken before the count drops, so «#endif» still finds its own «#if».
    const std::int16_t level = static_cast<std::int16_t>(depths.open - 1);
    if (kind == Conditional::Closes) {
        --depths.open;
    }
    if (level >= ConditionalDepths::kLevels) {
        return;
    }
    // With depth 2 at «#if» and 3 after its branch, «#else» stores 3 and returns to 2, and
    // «#endif» restores 3. Without an «#else», «#endif» stores and reads back the current depth,
    // changing nothing.
    if (depths.inFirst[level]) {
        depths.firstEnd[level] = currentIndent;
        depths.inFirst[level] = false;
    }
    currentIndent = kind == Conditional::Branch ? depths.atIf[level] : depths.firstEnd[level];
}
