#include "formatter/model/pass_list.h"

PassList ListPasses(const Config& config) {
    PassList passes;
    // Each input line, from the decoder's pieces to the lines on the output
    // queue.
    if (config.indentComments == True || config.keepCommentGap == True ||
        config.keepContinuation == True) {  // -ic, -kg, -kc
        passes.add(Pass::CommentPlaces);
    }
    if (config.balanceConditionals == True) {  // -cp
        passes.add(Pass::BalanceConditionals);
    }
    if (config.cuddleBraces == True) {  // -cb
        passes.add(Pass::CuddleBraces);
    }
    if (config.keepContinuation == True) {  // -kc
        passes.add(Pass::KeepBraceLists);
    }
    passes.add(Pass::PlacePieces);
    if (config.keepContinuation == True) {
        passes.add(Pass::MarkContinuation);
    }
    // A function's brace keeps its own line only where braces are joined
    // (-fb with -bcl); brace placement reads the marks.
    if (config.functionBraceOnNewLine == True && config.braceOnNewLine == False) {
        passes.add(Pass::MarkFunctionDepth);
    }
    // Each line at the front of the output queue, before it is written.
    passes.add(Pass::FunctionSpacing);
    // With its block records when namespaces or case labels are not indented
    // (-nn, -ncl), and its raised blocks with -cb.
    passes.add(Pass::Indentation);
    if (config.gotoLabelsAtColumn0 == True) {  // -gl
        passes.add(Pass::GotoLabels);
    }
    if (config.braceOnNewLine == False) {  // -bcl
        passes.add(Pass::JoinBraces);
    }
    if (config.keepContinuation == True) {  // -kc
        passes.add(Pass::KeepContinuation);
    }
    passes.add(Pass::WriteLine);
    if (config.indentComments == True) {  // -ic
        passes.add(Pass::PlaceCommentLines);
    }
    return passes;
}
