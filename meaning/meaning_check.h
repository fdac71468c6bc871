// The check made before a formatted text replaces a file: the new text must
// hold the same preprocessing tokens and directive ends as the old one
// (meaning/token_stream.h tells how a text is read). The two texts are read
// side by side, token by token, and nothing of them is kept, so the check
// needs the same small memory whatever their size.
#pragma once

#include <cstddef>
#include <cstdint>

// A text for the check: its bytes, whole and in order, in memory or mapped
// from a file. The check reads them from the start to the end; only when it
// tells a difference does it read parts of them again.
struct MeaningText {
    const char* pBytes = nullptr;  // need not end with a NUL
    std::size_t length = 0;
    // Called now and then while the check reads on, with an offset: the
    // bytes before it are seldom needed again, so they may be dropped from
    // memory, as long as they can still be read. Null: nothing is called.
    void (*pPassed)(void* pContext, std::size_t offset) = nullptr;
    void* pContext = nullptr;
};

// How the two texts are read: a line the same in both, byte for byte but for
// its indentation, and one that nothing before it can make read otherwise,
// is stepped over in both (LinesAtOnce, the way of the runs); or every token
// is read and compared (TokenByToken, which the tests hold the other to).
enum class MeaningReading : std::int16_t { LinesAtOnce, TokenByToken };

// Compares before (the file as read) with after (the formatted text).
//
// Returns 1 when the two hold the same tokens; 0 when they differ, with
// firstLine set to the line of the old text where the first difference
// stands (its last line plus one, counted in line feeds, when the old text
// ends there) and pDetail to a new text (new[], owned by the caller; null
// when no memory was left for it) telling the difference in one line, e.g.
// «line 3 vs line 4: `b` vs end of directive, after `x = a +`»; the tokens
// after "after" are shown as they are, so a NUL byte among them ends the
// text there. pDetail is null on 1. The comparison itself takes no memory,
// so it cannot fail.
std::int16_t CheckMeaningKept(const MeaningText& before, const MeaningText& after,
                              std::int32_t& firstLine, char*& pDetail,
                              MeaningReading reading = MeaningReading::LinesAtOnce);

// The same for two texts in memory: pBefore (beforeLength bytes) and pAfter
// (afterLength bytes), neither of which needs a terminating NUL.
std::int16_t CheckMeaningKept(const char* pBefore, std::size_t beforeLength, const char* pAfter,
                              std::size_t afterLength, std::int32_t& firstLine, char*& pDetail);
