// Continuation lines (Config::keepContinuation): a line of a statement that
// began on an earlier line keeps its offset, in columns as read, from the
// first line of its statement, which moves as the rest of the layout says.
// What this needs from line to line travels on the lines themselves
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
// a closing brace begin a statement of their own, and so do brace lines, except an opening
// brace first on its line while a parenthesis or bracket is open (a brace
// argument, which stays on its line). Only a line made from the first piece
// of its input line is placed as a continuation.
//
// A block opened inside an open parenthesis at the end of a line that was
// moved this way (a lambda or a brace argument in a call) moves with that
// line: its lines, down to its
// closing brace, are placed as far right of their brace depth as the opening
// line was; a shift record on the indent stack (indentation.h) carries that
// from the opening line to the closing one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/line_items.h"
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

// Run on the front line just before it is written: a continuation line is
// placed at the written indentation of its statement's first line plus its
// offset from that line as read, never less than that indentation; another
// line in a block that moves goes right by the block's shift. A comment beside
// the line keeps its column (its gap, with keepCommentGap). The front line
// then hands the indentation of its statement's first line on to the lines of
// the statement still on the queue, and opens or ends shift records on
// pIndentStack. The queue keeps every line. False when a record could not be
// pushed for lack of memory (the stack then still owns what it holds).
bool KeepContinuation(QueueList* pOutputQueue, StackList* pIndentStack, const Config& config);
