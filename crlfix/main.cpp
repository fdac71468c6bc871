#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "crlfix/line_end_converter.h"

int main(int argc, char** argv) {
    // The converted text goes out in larger writes than the default buffer
    // allows; a terminal keeps its line buffering.
    static char outBuffer[std::size_t{1} << 16];
    if (isatty(fileno(stdout)) == 0) {
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    }
    return ConvertLineEnds(argc, argv, stdout);
}
