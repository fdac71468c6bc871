// The output writer: writes lines from the front of the output queue, holding
// back a look-ahead, after the function-spacing, indentation and brace passes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "settings/config.h"

// Writes and destroys lines from the front while the queue holds more than
// linesToKeep. Takes pOutputQueue over and returns the queue to go on with,
// or null when a pass ran out of memory (the queue has then been destroyed).
// The indent stack and spacingState stay with the caller.
QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config,
                           std::int32_t linesToKeep);

// The function-spacing rule for the head line. May write empty lines and may
// drop one empty line from the head. Returns the queue it was given.
QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState);

// A new heap text (delete[]) standing for `columns` columns: tabMode bit 1 asks
// for tabs of tabWidth columns, bit 2 for spaces. Null when it cannot be
// allocated or when tabMode asks for neither.
char* TabSpacing(std::int16_t tabMode, std::int16_t columns, std::int16_t tabWidth);
