// Function spacing: the pass that puts a set number of empty lines after the
// closing brace of every block at indentation 0, in place of the empty lines
// the input has there.
#pragma once

#include <cstdint>
#include <cstdio>

#include "containers/queue_list.h"
#include "settings/config.h"

// The function-spacing rule for the head line: after a closing brace at
// indentation 0 ("}" or "};"), functionSpacing empty lines are written ahead
// of the next line without a brace (a comment line that goes on from the
// comment beside the line before, OutputStruct::continuesComment, is passed
// over with that line), and the empty lines queued there are
// dropped; with directivesAtColumn0, directives (and the lines that go on
// from them, and the lines of a block comment one of them leaves open) right
// after the brace are passed over first, an «#else» or «#elif» among them
// ends the spacing, which would go into the conditional, and with no spacing
// the empty lines after them stay. Frozen lines (OutputStruct::frozen) are
// neither dropped nor have empty lines written in among them: a frozen empty
// line stands for one line of the spacing, and what is still due is written
// before the next line that is not frozen, or not at all when a frozen line
// with text comes first. spacingState (0 watching, 1 brace passed, 2 spacing
// written, 3 inside such a comment, 4 brace and directives passed, negative:
// spacing due, see function_spacing.cpp) is the caller's and lasts for the
// whole file. May write empty lines to pOutFile and may take one empty line
// off the head and destroy it. Returns the queue it was given, still owned by
// the caller.
QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState);

// Run on the front line once the passes after FunctionSpacing have placed
// it: a closing brace that construction put at indentation 0 and that they
// moved in (the brace of a block a statement governs, raised with that
// statement) closes no block at indentation 0, and the spacing it started
// is not written.
void KeepSpacingAtColumn0(const QueueList* pOutputQueue, std::int16_t& spacingState);
