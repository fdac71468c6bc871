// The configuration file reader: keyword assignments that replace every
// setting of the command line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "settings/config.h"

// Resets config to the configuration-file defaults, then applies every line
// of pConfigFile (open for reading; it stays with the caller). Prints one
// message per error found and returns the number of errors.
std::int16_t SetConfig(std::FILE* pConfigFile, Config& config);
