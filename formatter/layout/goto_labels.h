// Goto labels at column 0 (-gl): the front line, once indentation has placed
// it, goes to column 0 when it is a goto label alone on its line.
#pragma once

#include "formatter/model/line_items.h"
#include "settings/config.h"

// Puts line at column 0 when its code is a goto label (shapes::IsGotoLabel:
// «done:», not an access label, a case or default label); a comment beside
// it keeps its column unless config.keepCommentGap keeps its gap instead.
// Opaque and cuddled lines stay as they are.
void GotoLabelsToColumn0(OutputStruct& line, const Config& config);
