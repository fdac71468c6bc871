// Preprocessor conditionals for Config::balanceConditionals: the braces in
// the branches of «#if» ... «#elif»/«#else» ... «#endif» count once for the
// brace depth, so two versions of a line that opens a block open one.
#pragma once

#include <cstdint>

// The parts of a preprocessor conditional a directive can be.
enum class Conditional : std::uint8_t {
    None,    // any other directive
    Opens,   // «#if», «#ifdef», «#ifndef»
    Branch,  // «#elif», «#elifdef», «#elifndef», «#else»
    Closes,  // «#endif»
};

// The part of a conditional the directive text pDirective is («#if», «#  ifdef
// X», «#elif», «#else», «#endif», the name a whole word after the '#' and
// blanks).
Conditional ConditionalOf(const char* pDirective);

// The open preprocessor conditionals of a file, for
// Config::balanceConditionals. Conditionals nested deeper than kLevels are
// counted but not balanced; an «#elif», «#else» or «#endif» without its «#if»
// changes nothing.
struct ConditionalDepths {
    static constexpr std::int16_t kLevels = 32;
    std::int16_t open = 0;                // conditionals open, the unbalanced ones included
    std::int32_t atIf[kLevels] = {};      // currentIndent at the «#if» of each
    std::int32_t firstEnd[kLevels] = {};  // currentIndent the first branch ended with
    bool inFirst[kLevels] = {};           // true while the first branch is read
};

// Sets currentIndent (line construction's running indentation) for the
// directive pDirective («#if», «#  ifdef X», «#elif», «#else», «#endif», the
// name a whole word) before its line is placed: an «#if» records the depth,
// each later branch starts again at it, and «#endif» goes on at the depth the
// first branch ended with. Any other directive changes nothing.
void BalanceConditional(std::int32_t& currentIndent, const char* pDirective,
                        ConditionalDepths& depths);
