#include "formatter/char_filter.h"
