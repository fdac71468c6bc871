// Keyword lines, part of indentation (indentation.h): the entries of the
// indent stack that the front line makes or ends once the stack has been
// applied to it. A line that begins with "if", "while", "for" or "else"
// governs the statement after it (a statement entry), one that begins with
// "case" or "default" the lines of its group (a case entry); a keyword line
// whose parentheses stay open waits for the line that closes them (a
// condition record), and any other code line ends the statement entries on
// top.
#pragma once

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

namespace indentation {

// Makes the entry for the line after the front line of pQueue when the front
// line is a keyword line that governs it, follows the condition record on top
// of pStack when the front line is a line of that condition, and else ends
// the statement entries on top when the front line holds code. The front line
// is not opaque and has a line behind it. False when memory ran out (the stack
// still owns what it holds; a record that could not be pushed is destroyed).
bool MakeOrEndEntries(StackList* pStack, const QueueList* pQueue, const Config& config);

// Whether an «else» after the statement of an «if» that another statement
// governs stays under that statement («while (p)» «if (a)» «b();» «else»):
// the run of statement entries ends only from the «if» the «else» goes
// with. So it does with cuddleBraces, which keeps a governed statement's
// block with it as well; without, every entry ends with the statement.
bool PairsElse(const Config& config);

// The code line begins with «if», or with «else if».
bool OpensIf(const OutputStruct& line);

// The first line after `line` (the front line of pQueue, or the line right
// behind a comment split off in front of it) that takes part as a
// statement begins with «else», not after a closing brace on its line.
bool ElseFollows(const QueueList* pQueue, const OutputStruct& line);

}  // namespace indentation
