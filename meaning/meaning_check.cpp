#include "meaning/meaning_check.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "meaning/code_meaning.h"

namespace {
// The line a text's last token stands on, for a difference found after it.
std::int32_t LastLine(std::string_view text) {
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}
}  // namespace

std::int16_t CheckMeaningKept(const char* pBefore, std::size_t beforeLength, const char* pAfter,
                              std::size_t afterLength, std::int32_t& firstLine, char*& pDetail) {
    pDetail = nullptr;
    const std::string_view before(pBefore, beforeLength);
    const std::string_view after(pAfter, afterLength);
    // The comparer works with the standard containers, which report a lack of
    // memory by throwing; here it becomes the result code.
    try {
        const std::vector<PpToken> old = preprocessingTokens(before);
        const std::vector<PpToken> made = preprocessingTokens(after);
        std::size_t index = 0;
        const std::size_t common = std::min(old.size(), made.size());
        while (index < common && old[index].kind == made[index].kind &&
               old[index].text == made[index].text) {
            ++index;
        }
        if (index == old.size() && index == made.size()) {
            return 1;
        }
        firstLine = index < old.size() ? old[index].line : LastLine(before);
        const std::string detail = describeDifference(before, after);
        pDetail = new (std::nothrow) char[detail.size() + 1];
        if (pDetail != nullptr) {
            std::memcpy(pDetail, detail.c_str(), detail.size() + 1);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        delete[] pDetail;
        pDetail = nullptr;
        return -1;
    }
}
