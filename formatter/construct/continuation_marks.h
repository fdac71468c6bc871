// Continuation lines (Config::keepContinuation): a line of a statement that
// began on an earlier line keeps its offset, in columns as read, from the
// first line of its statement, which moves as the rest of the layout says.
// These are the marks made as line construction queues its lines; the front
// line is placed from them when it is written (layout/continuation.h). What
// this needs from line to line travels on the lines themselves
// (OutputStruct::continuation), so no pass keeps state of its own for it.
//
// A line continues the statement of the code line before it (comment-only and
// empty lines, directives and the lines they continue are passed over) while
// a parenthesis or bracket opened on an earlier line of the statement is
// still open, or when that line ends in none of ";", "{", "}" and a label's
// ":" («case 1:», «public:», «done:»; a ":" after a constructor's parameter
// list or in a conditional expression goes on). A "{" or "}" at the end of
// the line before ends the statement whatever is open (a lambda's body, a
// block inside a call). The line after an "if", "while", "for" or "else"
// statement's condition (or after a bare "else") is the statement the
// keyword governs, not a continuation. Label lines and lines that begin with
// a closing brace begin a statement of their own, and so do brace lines,
// except an opening brace first on its line while a parenthesis or bracket
// is open (a brace argument, which stays on its line). Only a line made from the first piece
// of its input line is placed as a continuation.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/model/line_items.h"

// Marks the lines from position firstNew to the end of pOutputQueue, the
// lines line construction has just made from one input line: whether each
// continues the statement of the lines before it, and what it hands on to
// the lines after it; the last of them that takes part keeps `lists`, which
// KeepBraceLists made for this input line before its lines were queued (its
// pBefore is the line they go on from). The queue keeps every line.
// bracesOnOwnLines (Config::braceOnNewLine): an opening brace cut from the
// end of its line stands on a line of its own, as a brace argument does when
// a parenthesis is open.
void MarkContinuation(QueueList* pOutputQueue, std::int32_t firstNew, const ListState& lists,
                      bool bracesOnOwnLines);

// MarkContinuation for an input line that made one line alone, pLine, from a
// code or brace piece.
void MarkMadeLine(OutputStruct* pLine, const ListState& lists, bool bracesOnOwnLines);
