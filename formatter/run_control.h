// Run control: the whole run of the formatter from the command line to the
// exit status: the settings, the streams opened and closed, the report and
// the question, and the file formatted (ProcessFile) or the tree run (-in).
#pragma once

#include <cstdint>

// One run of kemptcpp. Returns 0 on success, -1 on an error or after the
// help screen, -2 after a line construction error.
std::int16_t LoadnRun(int argc, char** argv);
