// The pass list: every pass of the layout in the order it runs, each in the
// list only when a setting of the run asks for it. ListPasses makes the list
// once for a run (ProcessFile), and each stage runs its part of it: the file
// processing loop the marks of where pieces stood, line construction the
// passes over the pieces of an input line and the lines made of them, the
// writer the passes over the front line. So the whole layout reads in one
// place, ListPasses, and no stage tests a setting to know whether a pass runs.
// It lies on the model's floor because every stage reads it.
#pragma once

#include <cstdint>

#include "settings/config.h"

// The passes, in the order they run.
enum class Pass : std::uint8_t {
    // Over the pieces of each input line, from the decoder to the output queue
    // (ProcessFile, ConstructLine):
    CommentPlaces,        // CommentPlaces::mark: where each piece stood as read
    BalanceConditionals,  // BalanceConditional: the branches of #if count their braces once
    CuddleBraces,         // CuddleBraces: code after a closing brace kept with it
    KeepBraceLists,       // KeepBraceLists: the braces of a brace list kept in the code
    PlacePieces,          // ConstructLine: the pieces become output lines
    MarkContinuation,     // MarkContinuation: the lines just made marked for continuation
    MarkFunctionDepth,    // FunctionDepth::mark: the lines just made marked at namespace depth
    // Over the front line of the output queue, before it is written
    // (OutputToOutFile):
    FunctionSpacing,    // FunctionSpacing: empty lines after a block at column 0
    Indentation,        // IndentNonBraces: statements without braces and case groups
    GotoLabels,         // GotoLabelsToColumn0: a goto label put at column 0
    JoinBraces,         // ReformatBraces: an opening brace joined to the code before it
    KeepContinuation,   // KeepContinuation: a continuation line keeps its offset
    WriteLine,          // the writer (OutputToOutFile)
    PlaceCommentLines,  // the next line of a block comment placed from the one written
};

// The number of passes there are.
constexpr int kPassCount = static_cast<int>(Pass::PlaceCommentLines) + 1;

// The passes of one run: which of them run, in the order of Pass. One byte a
// pass, so that a stage's test of one is a single compare, as a test of a
// setting is.
class PassList {
  public:
    void add(Pass pass) { on[static_cast<int>(pass)] = true; }
    bool runs(Pass pass) const { return on[static_cast<int>(pass)]; }

  private:
    bool on[kPassCount] = {};
};

// The passes a run with config makes: the one place that tells, for every
// pass, which settings switch it on.
PassList ListPasses(const Config& config);
