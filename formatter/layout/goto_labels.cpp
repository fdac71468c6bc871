#include "formatter/layout/goto_labels.h"

#include <cstdint>

#include "formatter/model/code_shapes.h"

void GotoLabelsToColumn0(OutputStruct& line, const Config& config) {
    // The label colon is a kept fact: nearly every line is told by it alone.
    if (line.pCode == nullptr || line.opaque == True || line.cuddled == True ||
        line.indentSpace == 0 || !line.endsWithLabel() || !shapes::IsGotoLabel(line.pCode)) {
        return;
    }
    if (line.pComment != nullptr && config.keepCommentGap != True) {
        line.filler = static_cast<std::int16_t>(line.filler + line.indentSpace);
    }
    line.indentSpace = 0;
}
