// Indentation: one more level for statements that if/while/for/else govern
// without braces and for the lines of case and default groups, kept in a
// stack of IndentStruct entries that lives for the whole file.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/model/indent_struct.h"
#include "settings/config.h"

// One pass over the front of the queue, run before its front line is written:
// applies the stack to the front line (IndentNonBraceCode), then makes an
// entry for the line after it when the front line is a keyword line that
// governs it, or else ends the statement entries on top of the stack.
//
// An "if", "while", "for" or "else" line governs nothing when its parentheses
// are all closed and its code ends with ";" or "}" («if (a) return;»,
// «while (x < 10);»): the statement is complete on it. A keyword line whose
// parentheses are still open is tested at the line that closes them, and the
// lines between are raised only by the entries made before. The line that
// decides is the first one after the keyword line that has code or a brace:
// comment-only and empty lines between them are passed over.
//
// Lines marked opaque are never raised, no keyword is read in them, and they
// make and end no entries; when a keyword line is followed by opaque lines,
// the first line after them decides whether it governs a statement.
//
// Takes pOutputQueue over and returns the queue to go on with: this
// implementation always returns the same object, or null when memory ran out,
// after which the queue and every line on it have been destroyed. Running out
// of memory includes a push onto the stack that finds none; the record that
// could not be pushed is destroyed. The stack stays with the caller in either
// case and still owns the records on it. A null queue gives null.
QueueList* IndentNonBraces(StackList* pIndentStack, QueueList* pOutputQueue, const Config& config);

// Applies the entries on top of the stack to the front line L, once per line:
// a line marked indentApplied (it stayed at the front for another pass, after
// a comment was put in front of it) is left as it is. When namespaces or case
// labels are not indented, the block records come first: L may end or open
// one, and goes one level out per block it lies in, a comment beside it
// keeping its column (its gap, with keepCommentGap). Each statement entry on
// top raises a code line by indentSpacing, and the first case entry below
// them raises a code or brace line too, unless L contains "case" or "default"
// or L is the "}" at the entry's braceIndent, which ends the case entry.
// A comment beside raised code keeps its column: the filler shrinks by the
// raise, and when less than one space would remain the comment moves onto a
// comment line of its own put in front of L (indentSpace 0, filler
// commentsWithCode), so that it never touches the code. A block comment that
// goes on past its line (CommentStaysOpen) would then hold the code; it stays
// beside it with one space instead.
// Ownership and result as for IndentNonBraces.
QueueList* IndentNonBraceCode(QueueList* pOutputQueue, StackList* pIndentStack,
                              const Config& config);
