// Brace placement: with braces on the code line, joins each opening brace to
// the end of the nearest earlier code line still waiting in the output queue.
#pragma once

#include "containers/queue_list.h"
#include "settings/config.h"

// Joins every opening brace it can, from the front of the queue on: the code
// line becomes «code {» and the brace line goes. The search for the code line
// passes over comment-only and empty lines and stops at a line holding a
// closing brace. It stops at the first opening brace that cannot be joined;
// that brace and the braces behind it wait for later calls.
//
// Takes pOutputQueue over and returns the queue to go on with, which the
// caller uses instead of the one it passed (this implementation returns the
// same object whenever it succeeds). Returns null when memory ran out: the
// queue and every line on it have then been destroyed. A null queue gives
// null. Only commentsWithCode is read from config.
//
// Lines keep their bookkeeping in OutputStruct::braceScan, so that a call
// looks again only at lines queued since the call before.
QueueList* ReformatBraces(QueueList* pOutputQueue, Config config);
