// Fuzz target: crlfix's conversion (ConvertLineEnds) on the input written to a
// temporary file.
//
// Property: the result is 0 and the output equals a reference made here: the
// input cut into lines at every newline and every NUL byte (the text after the
// last one is a line too, possibly empty), each line without its trailing
// carriage returns, each followed by one newline.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crlfix/line_end_converter.h"

namespace {

char inputPath[] = "/tmp/fuzz_crlfix_XXXXXX";

std::string Reference(const std::string& input) {
    std::string output;
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index <= input.size(); ++index) {
        if (index < input.size() && input[index] != '\n' && input[index] != '\0') {
            continue;
        }
        if (index == input.size() && lineStart == input.size()) {
            break;  // nothing after the last line end, or an empty file
        }
        std::size_t lineEnd = index;
        while (lineEnd > lineStart && input[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        output.append(input, lineStart, lineEnd - lineStart);
        output.push_back('\n');
        lineStart = index + 1;
    }
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int descriptor = mkstemp(inputPath);
    if (descriptor < 0) {
        std::abort();
    }
    close(descriptor);
    std::atexit([] { unlink(inputPath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(pData), size);
    std::FILE* pFile = std::fopen(inputPath, "wb");
    if (pFile == nullptr || std::fwrite(input.data(), 1, input.size(), pFile) != input.size() ||
        std::fclose(pFile) != 0) {
        std::abort();
    }

    char* pBuffer = nullptr;
    std::size_t outSize = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &outSize);
    char programName[] = "crlfix";
    char* argv[] = {programName, inputPath, nullptr};
    std::int16_t result = ConvertLineEnds(2, argv, pOut);
    std::fclose(pOut);
    std::string output(pBuffer, outSize);
    std::free(pBuffer);

    if (result != 0) {
        std::fprintf(stderr, "fuzz_crlfix: result %d\n", result);
        std::abort();
    }
    if (output != Reference(input)) {
        std::fprintf(stderr, "fuzz_crlfix: output differs from the reference\n");
        std::abort();
    }
    return 0;
}
