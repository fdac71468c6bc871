#include "crlfix/line_end_converter.h"

#include <cstring>

#include "common/read_line.h"

std::int16_t ConvertLineEnds(int argc, char** argv, std::FILE* pOutFile) {
    if (argc < 2) {
        std::fprintf(pOutFile, "crlfix - Line End Converter  V1.0\n");
        std::fprintf(pOutFile, "\nExpected Input & Output Files\n");
        // A program started with no arguments at all has no name to show.
        const char* pName = argc > 0 && argv[0] != nullptr ? argv[0] : "crlfix";
        std::fprintf(pOutFile, "Usage : %s <infile> > [outfile]\n", pName);
        std::fprintf(pOutFile, "\nN.B Uses Standard Output\n");
        return -1;
    }
    std::FILE* pInFile = std::fopen(argv[1], "rb");
    if (pInFile == nullptr) {
        std::fprintf(pOutFile, "### Couldn't Open %s File", argv[1]);
        return -1;
    }

    std::int16_t result = 0;
    std::int16_t Eof = 0;
    while (Eof == 0) {
        char* pOutput = ReadLine(pInFile, Eof);
        if (pOutput == nullptr) {
            // Skipping the line would leave a silently incomplete output.
            std::fprintf(pOutFile, "\n\n#### ERROR ! Memory Allocation Failed\n");
            result = -1;
            break;
        }
        char* pTakeOut = pOutput + std::strlen(pOutput);
        while (pTakeOut > pOutput && (pTakeOut[-1] == '\r' || pTakeOut[-1] == '\n')) {
            --pTakeOut;
        }
        *pTakeOut = '\0';
        std::fputs(pOutput, pOutFile);
        std::fputc('\n', pOutFile);
        delete[] pOutput;
    }
    std::fclose(pInFile);

    if (std::fflush(pOutFile) != 0 || std::ferror(pOutFile)) {
        // The output itself is what failed, so the message goes to the error
        // stream; the status tells scripts that the output is incomplete.
        std::fprintf(stderr, "\n#### ERROR ! Writing Output Failed\n");
        result = -1;
    }
    return result;
}
