// Fuzz target: the whole formatting pipeline (ProcessFile) in memory, with
// the settings drawn from the first bytes of the input.
//
// Input layout: eight setting bytes, then the source text. Every setting the
// program has is drawn: first a named style, whose table sets the layout
// settings, then the ten classic settings over it, then switches that turn
// each layout setting the other way from the style's value.
//   byte 0  bit 0: braceOnNewLine False     bit 1: useTabs True
//           bit 2: quotesToOctal True       bits 3-4: stripNonAscii 0, 1, 3, 0
//   byte 1  indentSpacing 0..16             byte 2  commentsWithCode 0..120
//   byte 3  commentsWithNoCode 0..120       byte 4  queueBuffer 2..40
//   byte 5  functionSpacing 0..5
//   byte 6  bits 0-1: the style (classic, google, llvm, attach); bits 2-7
//           switch indentComments, keepCommentGap, keepInlineComments,
//           indentNamespaces, indentCaseLabels, directivesAtColumn0
//   byte 7  bits 0-2 switch keepContinuation, cuddleBraces,
//           balanceConditionals; bits 3-5: accessLabelIndent, 0 the style's,
//           1 with the members, 2..7 columns 0..5; bits 6-7: the number of
//           line ranges the run may change (Config::pLineRanges), 0 for
//           every line
//   then, for each range, two bytes: its first line 1..64 and its length
//   0..31 more lines (the ranges may overlap or pass the end)
// With bytes 6 and 7 at 0 the layout is the classic one.
//
// The property. Layout only moves text and adds or removes blanks (bytes 0x01
// to 0x20: indentation, filler, joining spaces, line ends); the filter is the
// only stage that may change the other bytes. So the multiset of output bytes
// above 0x20 must equal the multiset of the bytes above 0x20 of the input lines
// as the filter rules leave them:
//   - filter off: exactly the input's bytes above 0x20;
//   - filter on: each removable byte (by mode) is deleted when it is not
//     quoted; when it is quoted it is kept, or, with quotesToOctal, replaced by
//     its four-byte octal escape when the line's first double quote (first
//     single quote on a line without double quotes) does not stand behind the
//     line's first "//". The reference below applies these rules to each
//     line, walking it left to right as it is edited, because deleting a byte
//     can join two slashes into a "//" that changes the later decisions.
// Quotedness is the nearest quote character on each side being the same
// character; since the filter never adds or removes a quote character, it is
// decided on the line as it stands at that moment, like everything else.
// Lines are cut as the reader cuts them: at a newline or a NUL byte.
// A result of -2 (a comment beside code with no code after it) drops the lines
// still held back, so then the output must only be contained in the expected
// multiset. Any other result than 0 or -2 is a failure; so is an output that
// does not end with a newline, and tab bytes that were not in the input while
// useTabs is off.
//
// With ranges, and the filter off and no NUL or carriage return in the text
// (so that the lines are plainly the text's lines), every stretch of lines
// outside the ranges must stand in the output as read, in order, each line
// whole and the lines of a stretch together.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formatter/process_file.h"
#include "settings/config.h"
#include "settings/line_ranges.h"
#include "settings/styles.h"

namespace {

constexpr std::size_t kHeaderBytes = 8;

// Turns value the other way when on.
void Switch(Boolean& value, int on) {
    if (on != 0) {
        value = value == True ? False : True;
    }
}

Config ConfigFromHeader(const std::uint8_t* pHeader) {
    Config config;
    SetCommandLineDefaults(config);
    if (!ApplyStyle(StyleName(static_cast<std::int16_t>(pHeader[6] & 3)), config)) {
        std::abort();
    }
    config.programOutput = False;
    config.braceOnNewLine = (pHeader[0] & 1) != 0 ? False : True;
    config.useTabs = (pHeader[0] & 2) != 0 ? True : False;
    config.quotesToOctal = (pHeader[0] & 4) != 0 ? True : False;
    static const std::int16_t kModes[4] = {0, 1, 3, 0};
    config.stripNonAscii = kModes[(pHeader[0] >> 3) & 3];
    config.indentSpacing = static_cast<std::int16_t>(pHeader[1] % 17);
    config.commentsWithCode = static_cast<std::int16_t>(pHeader[2] % 121);
    config.commentsWithNoCode = static_cast<std::int16_t>(pHeader[3] % 121);
    config.queueBuffer = static_cast<std::int16_t>(2 + pHeader[4] % 39);
    config.functionSpacing = static_cast<std::int16_t>(pHeader[5] % 6);
    Switch(config.indentComments, pHeader[6] & 4);
    Switch(config.keepCommentGap, pHeader[6] & 8);
    Switch(config.keepInlineComments, pHeader[6] & 16);
    Switch(config.indentNamespaces, pHeader[6] & 32);
    Switch(config.indentCaseLabels, pHeader[6] & 64);
    Switch(config.directivesAtColumn0, pHeader[6] & 128);
    Switch(config.keepContinuation, pHeader[7] & 1);
    Switch(config.cuddleBraces, pHeader[7] & 2);
    Switch(config.balanceConditionals, pHeader[7] & 4);
    const int access = (pHeader[7] >> 3) & 7;
    if (access == 1) {
        config.accessLabelIndent = kAccessLabelsWithMembers;
    } else if (access > 1) {
        config.accessLabelIndent = static_cast<std::int16_t>(access - 2);
    }
    return config;
}

bool IsRemovable(unsigned char value, std::int16_t mode) {
    if (mode != 1 && mode != 3) {
        return false;
    }
    if (value == 0 || value == '\t') {
        return false;
    }
    if (value < 0x20) {
        return true;
    }
    if (value < 0x7F) {
        return false;
    }
    if (value <= 0xAF) {
        return true;
    }
    return mode == 1;
}

bool IsQuote(char value) {
    return value == '"' || value == '\'';
}

bool Quoted(const std::string& line, std::size_t position) {
    std::size_t left = position + 1;
    while (left > 0 && !IsQuote(line[left - 1])) {
        --left;
    }
    std::size_t right = position;
    while (right < line.size() && !IsQuote(line[right])) {
        ++right;
    }
    return left > 0 && right < line.size() && line[left - 1] == line[right];
}

// The first "//" of the line begins before the line's first double quote (or
// first single quote when there is no double quote).
bool QuoteBehindLineComment(const std::string& line) {
    std::size_t quote = line.find('"');
    if (quote == std::string::npos) {
        quote = line.find('\'');
    }
    std::size_t slashes = line.find("//");
    return slashes != std::string::npos && quote != std::string::npos && slashes < quote;
}

std::string Filtered(std::string line, const Config& config) {
    std::size_t position = 0;
    while (position < line.size()) {
        unsigned char value = static_cast<unsigned char>(line[position]);
        if (!IsRemovable(value, config.stripNonAscii)) {
            ++position;
            continue;
        }
        bool quoted = Quoted(line, position);
        if (quoted && config.quotesToOctal == True && !QuoteBehindLineComment(line)) {
            char escape[5] = {'\\', static_cast<char>('0' + ((value >> 6) & 7)),
                              static_cast<char>('0' + ((value >> 3) & 7)),
                              static_cast<char>('0' + (value & 7)), '\0'};
            line.replace(position, 1, escape);
            position += 4;
        } else if (quoted) {
            ++position;
        } else {
            line.erase(position, 1);
        }
    }
    return line;
}

void CountPrintable(const std::string& text, long* pCounts) {
    for (unsigned char value : text) {
        if (value > 0x20) {
            ++pCounts[value];
        }
    }
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whether each stretch of input lines outside ranges stands in output, in
// order, its lines together.
bool StretchesKept(const std::vector<std::string>& input, const std::vector<std::string>& output,
                   const LineRanges& ranges) {
    std::size_t from = 0;
    std::size_t line = 0;
    while (line < input.size()) {
        if (ranges.contains(static_cast<std::uint32_t>(line + 1))) {
            ++line;
            continue;
        }
        std::size_t end = line;
        while (end < input.size() && !ranges.contains(static_cast<std::uint32_t>(end + 1))) {
            ++end;
        }
        bool found = false;
        for (std::size_t at = from; at + (end - line) <= output.size() && !found; ++at) {
            found = true;
            for (std::size_t offset = 0; offset < end - line && found; ++offset) {
                found = output[at + offset] == input[line + offset];
            }
            if (found) {
                from = at + (end - line);
            }
        }
        if (!found) {
            return false;
        }
        line = end;
    }
    return true;
}

[[noreturn]] void Fail(const char* pWhat, unsigned value, long expected, long actual) {
    std::fprintf(stderr, "fuzz_format: %s (byte 0x%02X: expected %ld, got %ld)\n", pWhat, value,
                 expected, actual);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Error messages of the run go to standard output; keep the log readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    Config config = ConfigFromHeader(pData);
    std::size_t header = kHeaderBytes;
    LineRanges ranges;
    for (int count = pData[7] >> 6; count > 0 && header + 2 <= size; --count, header += 2) {
        const std::uint32_t first = 1 + pData[header] % 64u;
        if (!ranges.add(first, first + pData[header + 1] % 32u)) {
            std::abort();
        }
    }
    if (!ranges.empty()) {
        config.pLineRanges = &ranges;
    }
    std::string text(reinterpret_cast<const char*>(pData + header), size - header);

    long expected[256] = {};
    long inputTabs = 0;
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index <= text.size(); ++index) {
        // A carriage return ends a line too (the one right before a line
        // feed ends it together with the feed), so a filtered byte is judged
        // quoted or not within the line the compiler sees.
        if (index == text.size() || text[index] == '\n' || text[index] == '\0' ||
            text[index] == '\r') {
            std::string line = text.substr(lineStart, index - lineStart);
            CountPrintable(config.stripNonAscii != 0 ? Filtered(line, config) : line, expected);
            lineStart = index + 1;
        }
        if (index < text.size() && text[index] == '\t') {
            ++inputTabs;
        }
    }

    std::FILE* pIn = std::tmpfile();
    if (pIn == nullptr) {
        std::abort();
    }
    std::fwrite(text.data(), 1, text.size(), pIn);
    std::rewind(pIn);
    char* pBuffer = nullptr;
    std::size_t outSize = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &outSize);
    if (pOut == nullptr) {
        std::abort();
    }
    std::int16_t result = ProcessFile(pIn, pOut, config);
    std::fclose(pOut);
    std::fclose(pIn);
    std::string output(pBuffer, outSize);
    std::free(pBuffer);

    if (result != 0 && result != -2) {
        Fail("ProcessFile failed", 0, 0, result);
    }
    long actual[256] = {};
    CountPrintable(output, actual);
    for (unsigned value = 0x21; value < 256; ++value) {
        if (result == 0 ? actual[value] != expected[value] : actual[value] > expected[value]) {
            Fail("bytes above 0x20 not preserved", value, expected[value], actual[value]);
        }
    }
    if (result == 0 && !output.empty() && output.back() != '\n') {
        Fail("output does not end with a newline", '\n', 1, 0);
    }
    if (config.useTabs != True) {
        long outputTabs = 0;
        for (char value : output) {
            outputTabs += value == '\t' ? 1 : 0;
        }
        if (outputTabs > inputTabs) {
            Fail("tabs written without useTabs", '\t', inputTabs, outputTabs);
        }
    }
    if (result == 0 && config.pLineRanges != nullptr && config.stripNonAscii == 0 &&
        text.find('\0') == std::string::npos && text.find('\r') == std::string::npos &&
        !StretchesKept(LinesOf(text), LinesOf(output), ranges)) {
        Fail("a line outside the ranges not written as read", 0, 0, 0);
    }
    return 0;
}
