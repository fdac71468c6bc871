#include "crlfix/line_end_converter.h"

#include <cstddef>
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
    if (pInFile != nullptr) {
        // The default buffer of a few kilobytes costs a read call every few
        // lines. Nothing has been read yet, and the stream is closed below.
        static char inBuffer[std::size_t{1} << 16];
        std::setvbuf(pInFile, inBuffer, _IOFBF, sizeof inBuffer);
        // Some names open but cannot be read, a directory for one; their
        // first read fails at once and would pass for an empty file.
        int first = std::getc(pInFile);
        if (std::ferror(pInFile) != 0) {
            std::fclose(pInFile);
            pInFile = nullptr;
        } else if (first != EOF) {
            std::ungetc(first, pInFile);
        }
    }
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
        const std::size_t length = std::strlen(pOutput);
        if (Eof != 0 && length == 0) {
            // Nothing follows the last line end, or the file is empty: there
            // is no line to write.
            delete[] pOutput;
            break;
        }
        char* pTakeOut = pOutput + length;
        while (pTakeOut > pOutput && (pTakeOut[-1] == '\r' || pTakeOut[-1] == '\n')) {
            --pTakeOut;
        }
        // The line end goes where the old one began, so the line is one write.
        *pTakeOut = '\n';
        std::fwrite(pOutput, 1, static_cast<std::size_t>(pTakeOut - pOutput) + 1, pOutFile);
        delete[] pOutput;
    }
    bool readFailed = std::ferror(pInFile) != 0;
    std::fclose(pInFile);
    if (readFailed) {
        // The reader ends a line at a read error as at the end of the file;
        // the output is then incomplete and the status has to say so.
        std::fprintf(stderr, "\n#### ERROR ! Reading Input Failed\n");
        result = -1;
    }

    if (std::fflush(pOutFile) != 0 || std::ferror(pOutFile)) {
        // The output itself is what failed, so the message goes to the error
        // stream; the status tells scripts that the output is incomplete.
        std::fprintf(stderr, "\n#### ERROR ! Writing Output Failed\n");
        result = -1;
    }
    return result;
}
