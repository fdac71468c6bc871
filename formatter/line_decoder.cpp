#include "formatter/line_decoder.h"
