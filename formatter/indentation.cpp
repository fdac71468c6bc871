#include "formatter/indentation.h"
