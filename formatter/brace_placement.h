// Brace placement: with braces on the code line, joins each opening brace to
// the end of the nearest earlier code line still waiting in the output queue.
#pragma once

#include "containers/queue_list.h"
#include "settings/config.h"

// Takes pOutputQueue over and returns the queue to go on with: the same queue
// when nothing was joined, or the queue holding the joined lines. Returns null
// when memory ran out; every line and every queue involved has then been
// destroyed. Only commentsWithCode is read from config.
QueueList* ReformatBraces(QueueList* pOutputQueue, Config config);
