// Line construction: turns the pieces of one input line into output lines,
// keeping the running brace-depth indentation and placing comments.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/construct/conditional_depths.h"
#include "formatter/model/pass_list.h"
#include "settings/config.h"

// The passes over the pieces of one input line that `passes` lists, in its
// order: the pieces reworked (BalanceConditionals, CuddleBraces,
// KeepBraceLists), placed, and the lines made marked (MarkContinuation).
// Moves every piece off pInputQueue into new OutputStruct lines appended to
// pOutputQueue; piece texts move to the lines (a BlankLine piece's text is
// released with it). currentIndent is the running indentation in columns,
// raised by indentSpacing after "{" and lowered before "}" while above 0; it
// is counted in 32 bits, and a line whose indentation would pass column
// 32,767 is given an indentation below 0, which is written as column 0.
// A comment piece with attrib True goes beside the code or brace piece that
// follows it, at column commentsWithCode, or on a line of its own at that
// column ahead of the code when the code reaches the column. Comment pieces
// that follow such a comment directly are joined to it, one space between,
// into one comment; when nothing follows the joined comment it is a comment
// on a line of its own at commentsWithNoCode. Other comments go at
// commentsWithNoCode.
// With directivesAtColumn0 a directive line stands at column 0; with an
// accessLabelIndent of 0 or more an access label line («public:») stands that
// many columns in from the line of its class. With cuddleBraces, code after
// a closing brace «}» on its input line, and after a block that opens and
// closes on the line, stays on that line («} else», «});», «}, b);»); a line
// that begins with the closing brace is placed as that brace and marked
// OutputStruct::cuddled.
// With balanceConditionals and pConditionals, the braces in the branches of
// a preprocessor conditional count once: a line holding «#elif» or «#else»
// starts its branch at the indentation its «#if» («#ifdef», «#ifndef») had,
// and a line holding «#endif» goes on at the indentation the first branch
// ended with. pConditionals is the caller's and lasts for the whole file.
// Returns 0 when the input queue is empty; -1 when an output line could not be
// made or queued (lines queued before stay on pOutputQueue, a line that could
// not be queued has been destroyed, pieces not yet taken stay on pInputQueue);
// -2 after a comment beside code that no code or brace follows: the error
// messages have been printed to standard output, the comment's line has been
// destroyed and the offending piece, if any, stays on pInputQueue. A pass
// before the placing that runs out of memory also gives -1 (the pieces still
// on the queue are then released with it by the caller).
// inputLine is the number (from 1) of the input line the pieces came of; the
// lines made keep it as the input lines they came from (LineSummary), 0 when
// not known.
std::int16_t ConstructLine(std::int32_t& currentIndent, QueueList* pInputQueue,
                           QueueList* pOutputQueue, const Config& config, const PassList& passes,
                           ConditionalDepths* pConditionals, std::uint32_t inputLine = 0);

// The same with the passes config asks for (ListPasses), made again for the
// call.
std::int16_t ConstructLine(std::int32_t& currentIndent, QueueList* pInputQueue,
                           QueueList* pOutputQueue, const Config& config,
                           ConditionalDepths* pConditionals = nullptr);

// ConstructLine by its general route alone: an input line of one piece,
// which ConstructLine takes shorter ways for (looking for a directive with
// balanceConditionals, for brace lists, and under keepContinuation placing
// and marking a line of one code or brace piece), goes through the same steps
// as any other input line. The lines, marks and results are the same; the
// tests hold the two to each other.
std::int16_t ConstructLineFully(std::int32_t& currentIndent, QueueList* pInputQueue,
                                QueueList* pOutputQueue, const Config& config,
                                const PassList& passes, ConditionalDepths* pConditionals,
                                std::uint32_t inputLine = 0);
