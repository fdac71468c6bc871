// Block records for the namespaces and case groups that stand out of their
// brace depth: with indentNamespaces off, the body of a namespace or a linkage
// block stands at the indentation of its opening line; with indentCaseLabels
// off, case labels stand at their switch and a group in braces goes out with
// its label. The records live on the indent stack (IndentStruct, indent_struct.h).
#pragma once

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

// Ends or opens the block records the front line pLine (at the front of
// pQueue) closes or opens, and moves pLine one level out for each block it
// lies in, and a case label one level more when its group has no braces.
// With indentComments, a comment line right before a case label that
// introduces it (CommentBeforeCaseLabel) goes out one level more as well, to
// stand with the label. pLine's column here is the one line
// construction gave it. False when memory ran out (the stack still owns what
// it holds).
bool FollowBlocks(StackList* pStack, const QueueList* pQueue, OutputStruct* pLine,
                  const Config& config);

// True when pLine, the front line of pQueue, is a comment line (not a later
// line of a block comment) and the next line of the queue with code or a
// brace is a case or default label: the comment introduces that label's
// group and stands with the label. Only when the columns of both as read
// are known (keepContinuation gives the label's) and the comment stood no
// further right than the label; otherwise it stays in the group above
// («// falls through»).
bool CommentBeforeCaseLabel(const QueueList* pQueue, const OutputStruct& line);
