#include "formatter/run_control.h"
// Placeholder until the run control lands.
std::int16_t LoadnRun(int, char**) { return -1; }
std::int16_t ProcessFile(std::FILE*, std::FILE*, const Config&) { return -1; }
