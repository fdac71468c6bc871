#include <cstdio>

#include "crlfix/line_end_converter.h"

int main(int argc, char** argv) {
    return ConvertLineEnds(argc, argv, stdout);
}
