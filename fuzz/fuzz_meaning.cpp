// Fuzz target: formatting keeps what the compiler sees. The whole pipeline
// (ProcessFile) runs in memory with the filter off, in the main layout modes
// and in one mode drawn from the first bytes of the input, and each output
// must have the same preprocessing tokens and directive ends as the input
// (tests/reference_meaning.h).
//
// Input layout: seven setting bytes, then the source text. The drawn mode
// starts from a named style; the switches turn a setting the other way from
// the style's value (from the classic layout's, with byte 6 at 0).
//   byte 0  bit 0: braceOnNewLine           bit 1: useTabs
//           bit 2: indentComments           bit 3: keepCommentGap
//           bit 4: keepInlineComments       bit 5: indentNamespaces
//           bit 6: indentCaseLabels         bit 7: keepContinuation
//   byte 1  commentsWithCode -5..80         byte 2  commentsWithNoCode -5..80
//   byte 3  indentSpacing 0..8              byte 4  queueBuffer 2..40
//   byte 5  functionSpacing 0..5 (the byte modulo 6); bit 3: cuddleBraces,
//           bit 4: directivesAtColumn0, bits 5-6: accessLabelIndent (0 the
//           style's, else the value less 1)
//   byte 6  bits 0-1: the style (classic, google, llvm, attach); bit 2:
//           balanceConditionals; bits 3-4: stripNonAscii 0, 1, 3, 0; bit 5:
//           quotesToOctal True; bit 6: functionBraceOnNewLine; bit 7:
//           gotoLabelsAtColumn0. The filter changes the tokens of a literal it
//           edits, and deletes bytes in the code, by design: it is drawn only
//           for a text in which it has no byte to delete or escape, and is
//           off otherwise.
// The fixed modes are the defaults, -bcl, -t -i 8, -i 2 -cc 40 -nc 4,
// -bcl -qb 2, -st google and -st auto (the settings read from the text
// itself); they ignore the setting bytes.
//
// The check only means something for text that could be source code, so an
// input is skipped when
//   - it holds a NUL byte or a control byte other than tab, line feed,
//     carriage return, vertical tab and form feed: the reader ends a line at
//     a NUL, and no translation unit holds the other control bytes;
//   - one of its tokens is of kind Other (a lone quote, a stray backslash, a
//     character such as @ or `): that is no valid source, and a lone quote
//     lexes to the end of its line only, where the formatter's quote tests
//     read it differently, so there is no meaning to keep;
//   - a "#" or "##" (or a digraph of them) stands outside a directive
//     (hashesOutsideDirectives): it is no token of the language there, only
//     the argument of a macro that makes it a string or text in a skipped
//     group, and cutting the line before it would make it begin a directive;
//   - an include directive (or __has_include) has a "<" that its line does not
//     close with ">", which is ill-formed, or its header name begins on a
//     later line than the directive's name, after a backslash-newline: the
//     decoder reads a header name only where it begins on the directive's
//     own line;
//   - its text ends inside a block comment or a raw string literal: a last
//     line without a line end gets one, which is inside such a comment or
//     literal, and an unterminated one is no valid source either.
// A mode whose run ends with the line construction error (-2) is skipped:
// the run stops writing there, by design. Any other result than 0 or -2 is a
// failure.
//
// The comparer a run in place uses (meaning/meaning_check.h) is held to the
// reference on every pair of texts looked at, in both of its ways of
// reading: the two halves of each input (before it is skipped or not), and
// the input against each output. Both must give the same verdict and the
// same description, whose first number is the line of the first difference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/process_file.h"
#include "meaning/meaning_check.h"
#include "settings/config.h"
#include "settings/styles.h"
#include "tests/reference_meaning.h"

namespace {

constexpr std::size_t kHeaderBytes = 7;

struct Mode {
    const char* name;
    Config config;
};

Config Quiet() {
    Config config;
    SetCommandLineDefaults(config);
    config.programOutput = False;
    return config;
}

// Turns value the other way when on.
void Switch(Boolean& value, int on) {
    if (on != 0) {
        value = value == True ? False : True;
    }
}

// A byte the filter in `mode` deletes, or escapes in a literal, as the
// character filter's rules have it: control bytes other than NUL and tab,
// and from 0x7F those of the mode.
bool FilterTakes(unsigned char value, std::int16_t mode) {
    if (mode != 1 && mode != 3) {
        return false;
    }
    if (value == 0 || value == '\t' || value == '\n' || value == '\r') {
        return false;
    }
    if (value < 0x20) {
        return true;
    }
    if (value < 0x7F) {
        return false;
    }
    return value <= 0xAF || mode == 1;
}

bool FilterKeeps(std::string_view text, std::int16_t mode) {
    for (unsigned char value : text) {
        if (FilterTakes(value, mode)) {
            return false;
        }
    }
    return true;
}

Config FromHeader(const std::uint8_t* pHeader, std::string_view text) {
    Config config = Quiet();
    if (!ApplyStyle(StyleName(static_cast<std::int16_t>(pHeader[6] & 3)), config)) {
        std::abort();
    }
    Switch(config.braceOnNewLine, pHeader[0] & 1);
    Switch(config.useTabs, pHeader[0] & 2);
    config.commentsWithCode = static_cast<std::int16_t>(-5 + pHeader[1] % 86);
    config.commentsWithNoCode = static_cast<std::int16_t>(-5 + pHeader[2] % 86);
    config.indentSpacing = static_cast<std::int16_t>(pHeader[3] % 9);
    config.queueBuffer = static_cast<std::int16_t>(2 + pHeader[4] % 39);
    config.functionSpacing = static_cast<std::int16_t>(pHeader[5] % 6);
    Switch(config.indentComments, pHeader[0] & 4);
    Switch(config.keepCommentGap, pHeader[0] & 8);
    Switch(config.keepInlineComments, pHeader[0] & 16);
    Switch(config.indentNamespaces, pHeader[0] & 32);
    Switch(config.indentCaseLabels, pHeader[0] & 64);
    Switch(config.keepContinuation, pHeader[0] & 128);
    Switch(config.cuddleBraces, pHeader[5] & 8);
    Switch(config.directivesAtColumn0, pHeader[5] & 16);
    const int access = (pHeader[5] >> 5) & 3;
    if (access != 0) {
        config.accessLabelIndent = static_cast<std::int16_t>(access - 1);
    }
    Switch(config.balanceConditionals, pHeader[6] & 4);
    Switch(config.functionBraceOnNewLine, pHeader[6] & 64);
    Switch(config.gotoLabelsAtColumn0, pHeader[6] & 128);
    static const std::int16_t kModes[4] = {0, 1, 3, 0};
    const std::int16_t mode = kModes[(pHeader[6] >> 3) & 3];
    if (FilterKeeps(text, mode)) {
        config.stripNonAscii = mode;
        config.quotesToOctal = (pHeader[6] & 32) != 0 ? True : False;
    }
    return config;
}

std::vector<Mode> Modes(const std::uint8_t* pHeader, std::string_view text) {
    Config bcl = Quiet();
    bcl.braceOnNewLine = False;
    Config tabs = Quiet();
    tabs.useTabs = True;
    tabs.indentSpacing = 8;
    Config narrow = Quiet();
    narrow.indentSpacing = 2;
    narrow.commentsWithCode = 40;
    narrow.commentsWithNoCode = 4;
    Config shortLook = bcl;
    shortLook.queueBuffer = 2;
    Config google = Quiet();
    ApplyStyle("google", google);
    Config readFromText = Quiet();
    ApplyStyle("auto", readFromText);
    return {{"defaults", Quiet()},
            {"-bcl", bcl},
            {"-t -i 8", tabs},
            {"-i 2 -cc 40 -nc 4", narrow},
            {"-bcl -qb 2", shortLook},
            {"-st google", google},
            {"-st auto", readFromText},
            {"drawn from the setting bytes", FromHeader(pHeader, text)}};
}

bool PlausibleBytes(std::string_view text) {
    for (unsigned char value : text) {
        if (value < 0x20 && value != '\t' && value != '\n' && value != '\r' && value != '\v' &&
            value != '\f') {
            return false;
        }
    }
    return true;
}

bool SameTokens(const std::vector<PpToken>& a, const std::vector<PpToken>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (a[index].kind != b[index].kind || a[index].text != b[index].text) {
            return false;
        }
    }
    return true;
}

// Text that ends in code gains the tokens "*" and "/" from this suffix; text
// that ends inside a block comment or a raw string literal swallows it (the
// comment then ends there and adds nothing; the literal grows). The empty
// line first ends a line comment or directive that a backslash continues.
bool EndsInsideCommentOrRawString(std::string_view text, const std::vector<PpToken>& tokens) {
    std::string closed(text);
    closed += "\n\n*/";
    std::vector<PpToken> after = preprocessingTokens(closed);
    if (after.size() != tokens.size() + 2) {
        return true;
    }
    after.resize(tokens.size());
    return !SameTokens(after, tokens);
}

bool IsPunctuator(const PpToken& token, const char* pText) {
    return token.kind == PpKind::Punctuator && token.text == pText;
}

bool OddHeaderName(const std::vector<PpToken>& tokens) {
    for (std::size_t index = 0; index + 2 < tokens.size(); ++index) {
        const PpToken& name = tokens[index + 1];
        const PpToken& header = tokens[index + 2];
        bool include =
            (IsPunctuator(tokens[index], "#") || IsPunctuator(tokens[index], "%:")) &&
            name.kind == PpKind::Identifier &&
            (name.text == "include" || name.text == "include_next" || name.text == "import");
        bool hasInclude =
            tokens[index].kind == PpKind::Identifier &&
            (tokens[index].text == "__has_include" || tokens[index].text == "__has_include_next") &&
            IsPunctuator(name, "(");
        if ((include || hasInclude) &&
            (IsPunctuator(header, "<") ||
             (header.kind == PpKind::HeaderName && header.line != name.line))) {
            return true;
        }
    }
    return false;
}

bool PlausibleSource(std::string_view text) {
    if (!PlausibleBytes(text)) {
        return false;
    }
    std::vector<PpToken> tokens = preprocessingTokens(text);
    for (const PpToken& token : tokens) {
        if (token.kind == PpKind::Other) {
            return false;
        }
    }
    return hashesOutsideDirectives(text) == 0 && !OddHeaderName(tokens) &&
           !EndsInsideCommentOrRawString(text, tokens);
}

std::string Visible(std::string_view text) {
    std::string out;
    for (unsigned char value : text) {
        if (value == '\n') {
            out += "\\n\n";
        } else if (value == '\t') {
            out += "\\t";
        } else if (value == '\r') {
            out += "\\r";
        } else if (value < 0x20 || value >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", value);
            out += hex;
        } else {
            out += static_cast<char>(value);
        }
    }
    return out;
}

std::string Format(const std::string& text, const Config& config, std::int16_t* pResult) {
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
    *pResult = ProcessFile(pIn, pOut, config);
    std::fclose(pOut);
    std::fclose(pIn);
    std::string output(pBuffer, outSize);
    std::free(pBuffer);
    return output;
}

void PrintConfig(const Config& config) {
    std::fprintf(
        stderr,
        "  settings: style %s, braceOnNewLine %s, useTabs %s, -cc %d, -nc %d, -i %d, -qb %d, "
        "-f %d%s%s%s%s%s%s%s%s%s%s%s, -as %d, -na mode %d%s\n",
        StyleName(config.style) != nullptr ? StyleName(config.style) : "?",
        config.braceOnNewLine == True ? "True" : "False", config.useTabs == True ? "True" : "False",
        config.commentsWithCode, config.commentsWithNoCode, config.indentSpacing,
        config.queueBuffer, config.functionSpacing, config.indentComments == True ? ", -ic" : "",
        config.keepCommentGap == True ? ", -kg" : "",
        config.keepInlineComments == True ? ", -ki" : "",
        config.indentNamespaces != True ? ", -nn" : "",
        config.indentCaseLabels != True ? ", -ncl" : "",
        config.keepContinuation == True ? ", -kc" : "", config.cuddleBraces == True ? ", -cb" : "",
        config.directivesAtColumn0 == True ? ", -p0" : "",
        config.balanceConditionals == True ? ", -cp" : "",
        config.functionBraceOnNewLine == True ? ", -fb" : "",
        config.gotoLabelsAtColumn0 == True ? ", -gl" : "", config.accessLabelIndent,
        config.stripNonAscii, config.quotesToOctal == True ? ", -nq" : "");
}

// Aborts unless the comparer of the runs in place agrees with the reference
// on before and after, in both ways of reading.
void CheckComparersAgree(const std::string& before, const std::string& after) {
    // The check tells a difference in a text that ends at its first NUL, as
    // the report that prints it does; the tokens before it may hold NULs.
    std::string expected = describeDifference(before, after);
    expected.resize(std::min(expected.size(), expected.find('\0')));
    for (MeaningReading reading : {MeaningReading::LinesAtOnce, MeaningReading::TokenByToken}) {
        MeaningText old;
        old.pBytes = before.data();
        old.length = before.size();
        MeaningText made;
        made.pBytes = after.data();
        made.length = after.size();
        std::int32_t line = 0;
        char* pDetail = nullptr;
        const std::int16_t result = CheckMeaningKept(old, made, line, pDetail, reading);
        const std::string detail = pDetail != nullptr ? pDetail : "";
        delete[] pDetail;
        const bool agree = result == 1
                               ? expected.empty()
                               : result == 0 && detail == expected &&
                                     expected.rfind("line " + std::to_string(line) + " ", 0) == 0;
        if (!agree) {
            std::fprintf(
                stderr,
                "fuzz_meaning: the comparers disagree (%s)\n  check: %d, line %d, %s\n"
                "  reference: %s\n--- before\n%s\n--- after\n%s\n---\n",
                reading == MeaningReading::LinesAtOnce ? "lines at once" : "token by token", result,
                line, detail.c_str(), expected.c_str(), Visible(before).c_str(),
                Visible(after).c_str());
            std::abort();
        }
    }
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
    std::string text(reinterpret_cast<const char*>(pData + kHeaderBytes), size - kHeaderBytes);
    CheckComparersAgree(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
    if (!PlausibleSource(text)) {
        return 0;
    }
    for (const Mode& mode : Modes(pData, text)) {
        std::int16_t result = 0;
        std::string output = Format(text, mode.config, &result);
        if (result == -2) {
            continue;
        }
        if (result != 0) {
            std::fprintf(stderr, "fuzz_meaning: mode %s: ProcessFile returned %d\n", mode.name,
                         result);
            std::abort();
        }
        CheckComparersAgree(text, output);
        std::string difference = describeDifference(text, output);
        if (!difference.empty()) {
            std::fprintf(stderr, "fuzz_meaning: mode %s changed the meaning: %s\n", mode.name,
                         difference.c_str());
            PrintConfig(mode.config);
            std::fprintf(stderr, "--- input\n%s\n--- output\n%s\n---\n", Visible(text).c_str(),
                         Visible(output).c_str());
            std::abort();
        }
    }
    return 0;
}
