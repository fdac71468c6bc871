// Function depth: with a function's brace on its own line (-fb with -bcl),
// the lines just made are marked with whether they stand at namespace or file
// depth (OutputStruct::atNamespaceDepth), so that brace placement tells a
// function's head from a member function or a statement head inside a block.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"

// The blocks open at the end of the lines marked so far, from line to line of
// one run: how deep, and which of them are not namespace or linkage blocks.
class FunctionDepth {
  public:
    // Marks every line from position firstNew to the back of pOutputQueue
    // (lines construction has just made, in order), and follows the blocks
    // they open and close: a brace line "{" opens one, a namespace block when
    // the code line before it opens a namespace (shapes::IsNamespaceLine); a
    // brace line "}" or "};" closes one; the braces in a code line's text
    // (brace lists, a cuddled «} else») count by their balance, the blocks they
    // open being none of those. Opaque lines (directives, continued lines)
    // count nothing, as they do for the depth. The queue stays the caller's.
    void mark(const QueueList* pOutputQueue, std::int32_t firstNew);

  private:
    void open(bool isNamespace);
    void close();

    // Bit i: the block at depth i + 1 is a namespace or linkage block; blocks
    // deeper than 64 count as other blocks.
    std::uint64_t namespaceBits = 0;
    std::int32_t depth = 0;
    std::int32_t otherBlocks = 0;      // open blocks that are no namespace
    bool namespaceHeadBefore = false;  // the last code line opens a namespace
};
