// The output writer: writes lines from the front of the output queue, holding
// back a look-ahead, after the passes over the lines in front (RunLinePasses).
#pragma once

#include <cstdint>
#include <cstdio>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/model/line_items.h"
#include "formatter/model/pass_list.h"
#include "formatter/write/frozen_lines.h"
#include "settings/config.h"

// Writes and destroys lines from the front while the queue holds more than
// linesToKeep (so nothing is written, and FunctionSpacing is not called, when
// it holds linesToKeep or fewer; 0 writes every line). Before each line it runs
// the passes over the front line that `passes` lists (RunLinePasses):
// FunctionSpacing, IndentNonBraces and, when braceOnNewLine is False,
// ReformatBraces, among them; after it, with PlaceCommentLines, it places a
// later line of a block comment from it. A line is written as its indentation (indentSpace columns:
// spaces, or with useTabs True indentSpace / indentSpacing tabs), its code and
// brace texts unchanged, filler spaces, its comment and a newline.
// Takes pOutputQueue over and returns the queue to go on with, which may be
// another queue object; the caller never uses the old pointer again. Null when
// a pass ran out of memory: the queue and its lines have then been destroyed,
// lines already written stay written. The indent stack and spacingState stay
// with the caller. Write errors on pOutFile are not detected.
//
// With pFrozen, which keeps the text of the input lines written as read: a
// frozen line (OutputStruct::frozen) is written as the kept input lines it
// came of that are not written yet (none when an earlier line made of them
// wrote them), and before any other line the kept ones that come before it
// go out, so that each of them is written once, in order, whatever became
// of the lines made of it. Without pFrozen every line is written as laid out.
QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config, const PassList& passes,
                           std::int32_t linesToKeep, FrozenLines* pFrozen = nullptr);

// The same with the passes config asks for (ListPasses), made again for the
// call.
QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config,
                           std::int32_t linesToKeep);

// The passes over the front of the queue before its head line is written that
// `passes` lists, in its order: FunctionSpacing, IndentNonBraces, JoinBraces
// (ReformatBraces), KeepContinuation. Takes pOutputQueue over and returns the
// queue to go on with, as OutputToOutFile does (null: out of memory, the
// queue destroyed). When function spacing dropped the head line (an empty
// line), lineDropped is set and the other passes have not run.
QueueList* RunLinePasses(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                         std::int16_t& spacingState, const Config& config, const PassList& passes,
                         bool& lineDropped);

// The two ways OutputToOutFile writes a line, as its indentation, code and
// brace texts, filler and comment and a newline (a verbatim line as its code
// alone and a newline); the bytes are the same either way. WriteLineInPlace
// writes it straight into the room left in the stream's buffer, in one go,
// and returns false, with nothing written, when the line does not fit there
// or the buffer cannot be reached; it may write bytes past the line in that
// room, which are not counted as written. WriteLineGathered gathers it a
// block at a time through fwrite, for any line and any stream. tabMode is 1
// for tabs, 2 for spaces.
bool WriteLineInPlace(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
                      const Config& config);
void WriteLineGathered(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
                       const Config& config);

// A new heap text (delete[], owned by the caller) standing for `columns`
// columns. tabMode bit 1 asks for tabs of tabWidth columns, bit 2 for spaces:
// 1 gives columns / tabWidth tabs (none when tabWidth <= 0; the remainder is
// not filled), 2 gives columns spaces, 3 gives the tabs then columns % tabWidth
// spaces (empty when tabWidth <= 0). columns <= 0 gives the empty text.
// Null when it cannot be allocated or when tabMode asks for neither.
char* TabSpacing(std::int16_t tabMode, std::int16_t columns, std::int16_t tabWidth);
