#include "settings/command_line.h"
