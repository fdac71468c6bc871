#include "formatter/output_writer.h"
