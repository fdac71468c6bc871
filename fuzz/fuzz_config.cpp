// Fuzz target: the configuration file reader (SetConfig) on the input as a
// file.
//
// Properties:
//   - the error count is not negative;
//   - every field has been set, whatever the record held before (it starts
//     filled with a byte that is no valid value): Boolean fields hold only
//     False or True, stripNonAscii only 0, 1 or 3, queueBuffer at least 2;
//   - a setting whose keyword does not occur in the upper-cased file keeps its
//     configuration-file default (both filter keywords share stripNonAscii);
//   - a file that holds none of the sixteen words reports no error.
// Lines are cut as the reader cuts them (newline or NUL), and a remark ends a
// line at its first ";", so the keyword search looks at the text before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/config.h"
#include "settings/config_file.h"

namespace {

[[noreturn]] void Fail(const char* pWhat, long value) {
    std::fprintf(stderr, "fuzz_config: %s (%ld)\n", pWhat, value);
    std::abort();
}

bool ValidBoolean(Boolean value) {
    return value == False || value == True;
}

// Which of the table's words occur in some line before its first ";".
struct WordsSeen {
    bool seen[kConfigWordCount] = {};
};

WordsSeen FindWords(const std::string& text) {
    WordsSeen words;
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index <= text.size(); ++index) {
        if (index < text.size() && text[index] != '\n' && text[index] != '\0') {
            continue;
        }
        std::string line = text.substr(lineStart, index - lineStart);
        lineStart = index + 1;
        for (char& value : line) {
            if (value >= 'a' && value <= 'z') {
                value = static_cast<char>(value - 'a' + 'A');
            }
        }
        line = line.substr(0, line.find(';'));
        for (int word = KeyFunctionSpacing; word <= KeyOff; ++word) {
            if (line.find(pConfigKeyWords[word]) != std::string::npos) {
                words.seen[word] = true;
            }
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(pData), size);
    std::FILE* pFile = std::tmpfile();
    if (pFile == nullptr) {
        std::abort();
    }
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::rewind(pFile);

    Config config;
    std::memset(&config, 0x5A, sizeof config);
    std::int16_t errors = SetConfig(pFile, config);
    std::fclose(pFile);

    if (errors < 0) {
        Fail("negative error count", errors);
    }
    if (!ValidBoolean(config.useTabs) || !ValidBoolean(config.quotesToOctal) ||
        !ValidBoolean(config.braceOnNewLine) || !ValidBoolean(config.programOutput) ||
        !ValidBoolean(config.indentComments) || !ValidBoolean(config.keepCommentGap) ||
        !ValidBoolean(config.keepInlineComments) || !ValidBoolean(config.indentNamespaces) ||
        !ValidBoolean(config.indentCaseLabels) || !ValidBoolean(config.directivesAtColumn0) ||
        !ValidBoolean(config.keepContinuation) || !ValidBoolean(config.cuddleBraces) ||
        !ValidBoolean(config.balanceConditionals) || !ValidBoolean(config.functionBraceOnNewLine) ||
        !ValidBoolean(config.gotoLabelsAtColumn0)) {
        Fail("Boolean field outside False/True", 0);
    }
    if (config.stripNonAscii != 0 && config.stripNonAscii != 1 && config.stripNonAscii != 3) {
        Fail("stripNonAscii outside 0, 1, 3", config.stripNonAscii);
    }
    if (config.queueBuffer < 2) {
        Fail("queueBuffer below 2", config.queueBuffer);
    }

    Config defaults;
    SetConfigFileDefaults(defaults);
    WordsSeen words = FindWords(text);
    struct Untouched {
        ConfigWords word;
        long actual;
        long expected;
        bool setByStyles;
    };
    const Untouched untouched[] = {
        {KeyFunctionSpacing, config.functionSpacing, defaults.functionSpacing, true},
        {KeyUseTabs, config.useTabs, defaults.useTabs, false},
        {KeyIndentSpacing, config.indentSpacing, defaults.indentSpacing, true},
        {KeyNonAsciiQuotesToOctal, config.quotesToOctal, defaults.quotesToOctal, false},
        {KeyCommentsWithCode, config.commentsWithCode, defaults.commentsWithCode, false},
        {KeyCommentsWithNoCode, config.commentsWithNoCode, defaults.commentsWithNoCode, false},
        {KeyPlaceBraceOnNewLine, config.braceOnNewLine, defaults.braceOnNewLine, true},
        {KeyProgramOutput, config.programOutput, defaults.programOutput, false},
        {KeyQueueBuffer, config.queueBuffer, defaults.queueBuffer, false},
        {KeyIndentComments, config.indentComments, defaults.indentComments, true},
        {KeyKeepCommentGap, config.keepCommentGap, defaults.keepCommentGap, true},
        {KeyKeepInlineComments, config.keepInlineComments, defaults.keepInlineComments, true},
        {KeyIndentNamespaces, config.indentNamespaces, defaults.indentNamespaces, true},
        {KeyAccessLabelIndent, config.accessLabelIndent, defaults.accessLabelIndent, true},
        {KeyIndentCaseLabels, config.indentCaseLabels, defaults.indentCaseLabels, true},
        {KeyDirectivesAtColumn0, config.directivesAtColumn0, defaults.directivesAtColumn0, true},
        {KeyKeepContinuation, config.keepContinuation, defaults.keepContinuation, true},
        {KeyCuddleBraces, config.cuddleBraces, defaults.cuddleBraces, true},
        {KeyBalanceConditionals, config.balanceConditionals, defaults.balanceConditionals, true},
        {KeyFunctionBraceOnNewLine, config.functionBraceOnNewLine, defaults.functionBraceOnNewLine,
         false},
        {KeyGotoLabelsAtColumn0, config.gotoLabelsAtColumn0, defaults.gotoLabelsAtColumn0, false},
        {KeyStyle, config.style, defaults.style, true},
    };

    for (const Untouched& field : untouched) {
        bool styleMay = field.setByStyles && words.seen[KeyStyle];
        if (!words.seen[field.word] && !styleMay && field.actual != field.expected) {
            Fail("setting changed although its keyword is absent", field.word);
        }
    }
    if (!words.seen[KeyLeaveGraphicChars] && !words.seen[KeyAsciiCharsOnly] &&
        !words.seen[KeyStyle] && config.stripNonAscii != defaults.stripNonAscii) {
        Fail("stripNonAscii changed although no filter keyword is present", config.stripNonAscii);
    }
    bool anyWord = false;
    for (int word = KeyFunctionSpacing; word <= KeyOff; ++word) {
        anyWord = anyWord || words.seen[word];
    }
    if (!anyWord && errors != 0) {
        Fail("errors reported for a file without any keyword", errors);
    }
    return 0;
}
