#include "formatter/brace_placement.h"
