// Brace lists for continuation (Config::keepContinuation), before line
// construction places the pieces of an input line: the braces of a list stay
// in the code, where the continuation marks count them as they count
// parentheses.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

// Before line construction places the pieces of one input line: the braces
// of a brace list go into the code, as parentheses are, so that the list's
// lines are continuation lines and the list's first and last elements keep
// the lines of its braces («x = {1, 2,» ... «3};»). An opening brace is a
// list's when the code before it on its line ends in "=", "(", "[", ",", "{"
// or «return» (not a name: «__try {» opens a block), and one first on its
// line when the line before ends so, except in "(" or "[" (a brace argument
// then). A closing brace closes the innermost list when no block has been
// opened since. The state starts from the last line of
// pOutputQueue that takes part and is handed back for MarkContinuation.
// currentIndent is line construction's running indentation. Returns 0, or -1
// when memory ran out (the pieces still on the queue are then released with
// it by the caller).
std::int16_t KeepBraceLists(QueueList* pInputQueue, const QueueList* pOutputQueue,
                            std::int32_t currentIndent, const Config& config, ListState& state);
// The same, with an input line of one piece looked at as any other, for
// ConstructLineFully.
std::int16_t KeepBraceListsFully(QueueList* pInputQueue, const QueueList* pOutputQueue,
                                 std::int32_t currentIndent, const Config& config,
                                 ListState& state);
