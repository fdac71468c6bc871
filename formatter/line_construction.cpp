#include "formatter/line_construction.h"
