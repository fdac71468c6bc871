// crlfix: rewrites each line of a file with one platform line end in place of
// the run of carriage returns and line feeds it ended with.
#pragma once

#include <cstdint>
#include <cstdio>

// The whole program: argv[1] names the input file, read in binary mode; the
// converted lines and every message go to pOutFile (standard output in the
// program). Returns 0 when every line was written; -1 after the usage text,
// when the file cannot be opened, when memory for a line ran out (the
// conversion stops there and says so) or when writing the output failed.
std::int16_t ConvertLineEnds(int argc, char** argv, std::FILE* pOutFile);
