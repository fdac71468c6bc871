// Brace placement: with braces on the code line, joins each opening brace to
// the end of the nearest earlier code line still waiting in the output queue.
#pragma once

#include "containers/queue_list.h"
#include "settings/config.h"

// Joins every opening brace it can, from the front of the queue on. For the
// first opening-brace line it searches back for the nearest code line,
// passing over comment-only and empty lines; that line becomes «code {» and
// the brace line goes. The search finds no code line when it reaches the
// front, a line holding a brace (a closing brace: joining across it would
// turn the two braces round) or an opaque line (a directive, a continued or a
// raw string line, which never takes a brace) or a code line whose text
// holds "//" (a line comment the decoder took for part of a literal, which
// would swallow the brace), or the head of a function at namespace depth
// (OutputStruct::atNamespaceDepth, which only -fb marks, and
// shapes::IsFunctionHead). Joining goes on with the next
// opening-brace line, and stops at the first one that finds no code line:
// that brace keeps its own line, and the braces behind it wait until it has
// been written. A queue of fewer than two lines is left as it is.
//
// Comments: a code line's comment stays beside the joined code, at column
// commentsWithCode, when at least one space is left before it; otherwise it
// goes on a comment line of its own (indentSpace 0, filler commentsWithCode)
// in front of the joined line. The brace line's comment goes on such a
// comment line directly behind the joined line. The lines that stood between
// the code and the brace follow. A block comment that goes on past its line
// (CommentStaysOpen) holds what follows it: as the code line's comment it
// never goes in front, but stays one space after the joined code when it no
// longer fits; and when either comment is one, the brace's comment line comes
// after the lines between instead.
//
// Takes pOutputQueue over and returns the queue to go on with, which the
// caller uses instead of the one it passed (this implementation returns the
// same object whenever it succeeds). Returns null when memory ran out: the
// queue and every line on it have then been destroyed. A null queue gives
// null. Only commentsWithCode is read from config.
//
// Lines keep bookkeeping in OutputStruct::braceScan from call to call, so
// that a call looks only at the lines queued since the call before (and, once
// a brace that found no code line has been written, at the lines behind it).
// This relies on the queue changing between calls only as the writer and its
// other passes change it: new lines at the back, lines taken off the front,
// comment lines put in at the front, and no change to the code or brace text or opaque mark of a
// line already looked at. A joined line is the record of its code line with a new code text, so it
// keeps that record's other bookkeeping.
QueueList* ReformatBraces(QueueList* pOutputQueue, const Config& config);
