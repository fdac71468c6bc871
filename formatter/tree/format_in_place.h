// FormatInPlace: one file of a run in place. The file is read whole and
// formatted, each text held in memory up to a bound and in a scratch file
// beyond it (formatter/tree/held_text.h), so that memory stays within a few MB
// whatever the file's size; the file is replaced only when the text changes,
// the new text holds the same preprocessing tokens as the old one, and the
// file is still the one that was read. The replacement is atomic
// (formatter/write/replace_file.h). A file whose lines end in CR LF keeps CR LF
// line ends, and a last line without a line end stays without; every other
// file is written with line feeds. Safe to call from several threads at once,
// each with its own file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/config.h"

enum InPlaceOutcome : std::int16_t {
    Unchanged,   // the formatted text is the file's text: nothing written
    Changed,     // replaced (with checkOnly: would be replaced)
    Refused,     // the tokens would change: left as it was
    NotLaidOut,  // a line could not be laid out: left as it was
    Failed,      // left as it was, for the reason in failedStep
    Generated,   // found in a walk with -st auto, and its first lines say it is generated
};

// Where a Failed file stopped.
enum InPlaceStep : std::int16_t {
    OpenStep,        // it cannot be opened or looked at
    NotRegularStep,  // it is not a regular file
    ReadStep,        // reading it failed
    MemoryStep,      // memory ran out
    ReadOnlyStep,    // it, or its folder, is read-only
    ReplaceStep,     // writing the new text or putting it in place failed
    ChangedStep,     // removed, replaced or written while it was formatted: left as it now is
};

struct InPlaceResult {
    InPlaceOutcome outcome = Unchanged;
    InPlaceStep failedStep = OpenStep;
    int errorNumber = 0;      // Failed: the system's reason, 0 when there is none
    std::int32_t line = 0;    // Refused: the line of the first difference, in the old text
    char* pDetail = nullptr;  // new[], owned by the result: for Refused the difference in one
                              // line, for NotLaidOut and MemoryStep the formatter's own
                              // messages; null when there is nothing or no memory for it
    char* pDiff = nullptr;    // new[], owned by the result: for Changed with withDiff, the
                              // hunks of a unified diff from the file to its formatted text
    std::size_t diffLength = 0;
};

// Formats the file pPath with config, whose programOutput must be False.
// followLink: a symbolic link at pPath is followed (a path named by the user)
// or refused as no regular file (a path found in a walk, which never follows
// one); with the style read from each file (config.style kStyleAuto), such a
// file whose first lines say it is generated (SaysGenerated) is left alone
// as Generated. checkOnly: nothing is written; Changed then means it would change, and
// with withDiff result.pDiff holds the hunks that change it (MakeUnifiedDiff);
// memory running out for them fails the file. The caller releases
// result.pDetail and result.pDiff with delete[].
InPlaceResult FormatInPlace(const char* pPath, bool followLink, const Config& config,
                            bool checkOnly, bool withDiff = false);
