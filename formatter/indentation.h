// Indentation: one more level for statements that if/while/for/else govern
// without braces and for the lines of case and default groups, kept in a
// stack of IndentStruct entries that lives for the whole file.
#pragma once

#include <cstdint>

#include "containers/any_object.h"
#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "settings/config.h"

// One entry of the indent stack.
class IndentStruct : public ANYOBJECT {
public:
    IndentStruct();
    ~IndentStruct() override;

    std::uint8_t indentType;   // 1 statement entry, 2 case entry
    std::int16_t braceIndent;  // case entry: column of the "}" that closes the switch
};

// The six keywords, each in a fixed field of 8 characters.
extern const char pIndentWords[6][8];

// One pass over the front of the queue before its first line is written:
// applies the stack to the front line, then makes or ends entries.
// Takes pOutputQueue over; returns the queue to go on with (the same one, or
// another after a comment was split off), or null when memory ran out (the
// queue and its lines destroyed; the stack stays whole with its owner).
QueueList* IndentNonBraces(StackList* pIndentStack, QueueList* pOutputQueue, Config config);

// Applies the entries on top of the stack to the front line. Result as above.
QueueList* IndentNonBraceCode(QueueList* pOutputQueue, StackList* pIndentStack, Config config);
