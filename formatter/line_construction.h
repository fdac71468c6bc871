// Line construction: turns the pieces of one input line into output lines,
// keeping the running brace-depth indentation and placing comments.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "settings/config.h"

// Moves every piece off pInputQueue into new OutputStruct lines appended to
// pOutputQueue; piece texts move to the lines. currentIndent is the running
// indentation, raised after "{" and lowered before "}".
// Returns 0 when the input queue is empty; -1 when an output line could not be
// made or queued (pieces not yet taken stay on the input queue); -2 after a
// comment beside code that no code or brace follows (the error messages have
// been printed).
std::int16_t ConstructLine(std::int16_t& currentIndent, QueueList* pInputQueue,
                           QueueList* pOutputQueue, Config config);
