// Continuation lines (Config::keepContinuation), placed as the front line is
// written: a line of a statement that began on an earlier line keeps its
// offset, in columns as read, from the first line of its statement, which
// moves as the rest of the layout says. Which line continues which was marked
// on the lines as line construction made them (construct/continuation_marks.h).
//
// A block opened inside an open parenthesis at the end of a line that was
// moved this way (a lambda or a brace argument in a call) moves with that
// line: its lines, down to its closing brace, are placed as far right of
// their brace depth as the opening line was; a shift record on the indent stack (indent_struct.h)
// carries that from the opening line to the closing one.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "settings/config.h"

// Run on the front line just before it is written: a continuation line is
// placed at the written indentation of its statement's first line plus its
// offset from that line as read, never less than that indentation, but for
// a line at column 0 as read inside the statement's brackets, left of the
// statement's first line, which began its input line: it stays at column 0.
// Another line in a block that moves goes right by the block's shift. A comment beside
// the line keeps its column (its gap, with keepCommentGap). The front line
// then hands the indentation of its statement's first line on to the lines of
// the statement still on the queue, and opens or ends shift records on
// pIndentStack. The queue keeps every line. False when a record could not be
// pushed for lack of memory (the stack then still owns what it holds).
bool KeepContinuation(QueueList* pOutputQueue, StackList* pIndentStack, const Config& config);
