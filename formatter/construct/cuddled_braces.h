// Cuddled braces (Config::cuddleBraces), before line construction places the
// pieces of one input line: code after a closing brace stays with it, and a
// block that opens and closes on the line stays whole behind the code before
// it, so that «} else {», «} while (0);», «});» and «int f() { return x; }»
// keep their lines.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"

// Joins each code piece that follows a closing brace «}» (not «};»), or a
// block kept whole, to that piece, which becomes a code piece, and joins a
// block that opens and closes on the line into one code piece with the code
// before it. Lines that hold no brace and at most one code piece are left
// as they are. The queue never grows. Returns 0, or -1 when memory ran out
// (the pieces still on the queue are then released with it by the caller).
std::int16_t CuddleBraces(QueueList* pInputQueue);
