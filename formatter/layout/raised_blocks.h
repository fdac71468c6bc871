// Raised blocks, part of indentation (indentation.h), with cuddleBraces
// only: a block opened by a statement that an "if", "while", "for" or "else"
// governs («else» then «for (;;) {») moves with its opening line, its closing
// brace included, kept in a raised block record (kRaisedBlockEntry).
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

namespace indentation {

// The code line `line`, at the front of pQueue or right behind a comment
// line split off in front of it, opens a block: its code ends with the
// opening brace (brace placement joined it there), or the first line after
// it with code or a brace is an opening brace on a line of its own and the
// code of `line` leaves its statement open: after a statement complete on
// its line, one that ends with ";" or "}" («return 1;»), such a brace opens
// a block of its own, which stays at its depth.
bool BlockOpensNext(const QueueList* pQueue, const OutputStruct& line);

// The levels the innermost raised block moves `line` (the front line of
// pQueue) by, and at the closing brace of that block the record's end (see
// kRaisedBlockEntry): an ended record is destroyed with the records above
// it. built is the column line construction gave the line. Only lines that
// the stack raises count (raised): code, braces, and comment lines with
// indentComments; for any other line the result is 0. A closing brace line
// with an «else» after it (ElseFollows) leaves the statement entries that
// raised the block's opening line in the record's place, less those the
// «else» ends when that line was no «if» (PairsElse), so that the «else»
// stands under them.
std::int64_t RaisedBlockLevels(StackList* pStack, const QueueList* pQueue, const OutputStruct& line,
                               std::int16_t built, bool raised);

// Pushes the raised block record for a block opened after `opening`, a line
// that line construction put at built and the stack moved by levels; the
// statement entries that moved it have done their work, and the record
// keeps them for an «else» after the block. False when memory ran out.
bool OpenRaisedBlock(StackList* pStack, const OutputStruct& opening, std::int16_t built,
                     std::int64_t levels, const Config& config);

}  // namespace indentation
