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
// of the next line without a brace, and the empty lines queued there are
// dropped; with directivesAtColumn0, directives (and the lines that go on
// from them) right after the brace are passed over first, and an «#else» or
// «#elif» among them ends the spacing, which would go into the conditional. spacingState (0
// watching, 1 brace passed, 2 spacing written) is the caller's and lasts for
// the whole file. May write empty lines to pOutFile and may take one empty
// line off the head and destroy it. Returns the queue it was given, still
// owned by the caller.
QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState);

// Run on the front line once the passes after FunctionSpacing have placed
// it: a closing brace that construction put at indentation 0 and that they
// moved in (the brace of a block a statement governs, raised with that
// statement) closes no block at indentation 0, and the spacing it started
// is not written.
void KeepSpacingAtColumn0(const QueueList* pOutputQueue, std::int16_t& spacingState);
