// The command line: directives into the settings of the run, the file names,
// the choice of configuration file, and the help screen.
#pragma once

#include <cstdint>

#include "settings/config.h"

// Sets config to the command-line defaults, sets pConfig to null, then applies
// argv[1..argc-1] in order (each argument is upper-cased in place). pInName and
// pOutName (null beforehand) are set by -fi and -fo and, like pConfig after
// -fnc, point into argv. Returns 0 to go on, -1 after an error or the help.
std::int16_t ProcessCommandLine(int argc, char** argv, Config& config, char*& pInName,
                                char*& pOutName);
