// Fuzz target: the command line (ProcessCommandLine) on arguments cut from the
// input at NUL bytes, after the program name.
//
// Standard input is the empty device, so the help screen's "More Detail"
// question reads the end of input at once instead of waiting.
//
// Properties:
//   - the result is 0, -1, or 1 after --help and --version;
//   - every field has been set, whatever the record held before: Boolean
//     fields hold only False or True, stripNonAscii only 0, 1 or 3,
//     queueBuffer at least 2;
//   - result, every setting, both file names, pConfig and the arguments as the
//     call leaves them (directives upper-cased in place, their values not)
//     equal those of a plain walk over the directive table below: a directive
//     is "-" and a name compared exactly after upper-casing; a number or text
//     argument is the next argument, taken unchanged; a missing one ends the
//     walk with -1 after its directive's target received -1 (numbers; -qb
//     then 2) or null (texts). -j and -as take decimal digits alone making a
//     number from 0 to 256 and 500; anything else ends the walk with -1 as a
//     missing number does. Names point at the argument texts themselves.
//     -in ends the walk: the arguments after it stay as they are; it needs
//     one, and -fi and -fo do not go with it, nor -chk, -j and -diff without
//     it; -sc goes with none of -fi, -fo, -af and -in, and -af with neither
//     -fi nor -in. -np, -af and -sc fill the project request. -git takes a
//     commit, which ends the walk with -1 when it is empty or begins with
//     "-", and goes with -in only;
//   - after result 0, the setting directives applied again to the
//     command-line defaults (ApplyCommandLineSettings) give the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <vector>

#include "settings/command_line.h"
#include "settings/config.h"
#include "settings/styles.h"

namespace {

[[noreturn]] void Fail(const char* pWhat, long value) {
    std::fprintf(stderr, "fuzz_command_line: %s (%ld)\n", pWhat, value);
    std::abort();
}

bool ValidBoolean(Boolean value) {
    return value == False || value == True;
}

enum class Takes { Nothing, Number, Text, Help, Paths, Whole };

struct Directive {
    const char* pName;
    Takes takes;
};

const Directive kDirectives[] = {
    {"NO", Takes::Nothing},     {"NC", Takes::Number},    {"NA", Takes::Nothing},
    {"NQ", Takes::Nothing},     {"LG", Takes::Nothing},   {"CC", Takes::Number},
    {"FC", Takes::Nothing},     {"FNC", Takes::Text},     {"FI", Takes::Text},
    {"FO", Takes::Text},        {"F", Takes::Number},     {"T", Takes::Nothing},
    {"I", Takes::Number},       {"BCL", Takes::Nothing},  {"BNL", Takes::Nothing},
    {"QB", Takes::Number},      {"?", Takes::Help},       {"H", Takes::Help},
    {"IC", Takes::Nothing},     {"KG", Takes::Nothing},   {"KI", Takes::Nothing},
    {"NN", Takes::Nothing},     {"AS", Takes::Number},    {"NCL", Takes::Nothing},
    {"P0", Takes::Nothing},     {"KC", Takes::Nothing},   {"CB", Takes::Nothing},
    {"CP", Takes::Nothing},     {"ST", Takes::Text},      {"IN", Takes::Paths},
    {"CHK", Takes::Nothing},    {"J", Takes::Number},     {"-HELP", Takes::Whole},
    {"-VERSION", Takes::Whole}, {"NP", Takes::Nothing},   {"AF", Takes::Text},
    {"SC", Takes::Text},        {"DIFF", Takes::Nothing}, {"GIT", Takes::Text},
    {"FB", Takes::Nothing},     {"GL", Takes::Nothing},   {"LN", Takes::Text},
};

// "N:M", two decimal numbers of 1 to 4294967295 with N <= M, as -ln takes.
bool IsLineRange(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    unsigned long long numbers[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
    for (int part = 0; part < 2; ++part) {
        if (parts[part].empty()) {
            return false;
        }
        for (const char digit : parts[part]) {
            if (digit < '0' || digit > '9') {
                return false;
            }
            numbers[part] = numbers[part] * 10 + static_cast<unsigned long long>(digit - '0');
            if (numbers[part] > 4294967295ULL) {
                return false;
            }
        }
        if (numbers[part] == 0 || numbers[part] > 4294967295ULL) {
            return false;
        }
    }
    return numbers[0] <= numbers[1];
}

// atol's reading, kept to the low 16 bits.
std::int16_t Number(const std::string& text) {
    std::size_t index = 0;
    while (index < text.size() && std::strchr(" \t\n\v\f\r", text[index]) != nullptr &&
           text[index] != '\0') {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    std::uint16_t value = 0;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[index] - '0'));
    }
    return static_cast<std::int16_t>(negative ? static_cast<std::uint16_t>(0u - value) : value);
}

// A whole number from 0 to highest, all digits; -1 for anything else.
std::int16_t WholeNumber(const std::string& text, long highest) {
    if (text.empty()) {
        return -1;
    }
    long value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        // Leading zeros may be many; a value past the range stays past it.
        value = value > highest ? value : value * 10 + (digit - '0');
    }
    return value <= highest ? static_cast<std::int16_t>(value) : -1;
}

struct Expected {
    std::int16_t result = 0;
    Config config;
    int inName = -1;  // index of the argument, -1 for null
    int outName = -1;
    int configName = -1;   // -1 null, -2 the built-in name
    int asFile = -1;       // -af
    int showFor = -1;      // -sc
    int gitRevision = -1;  // -git
    bool noProject = false;
    std::vector<std::string> texts;
};

std::string Upper(std::string text) {
    for (char& value : text) {
        if (value >= 'a' && value <= 'z') {
            value = static_cast<char>(value - 'a' + 'A');
        }
    }
    return text;
}

Expected Walk(std::vector<std::string> texts) {
    Expected expected;
    SetCommandLineDefaults(expected.config);
    Config& config = expected.config;
    int argc = static_cast<int>(texts.size());
    bool inPlace = false;
    int inIndex = 0;          // the place of -in
    bool lineRanges = false;  // -ln given
    bool treeDirective = false;
    bool diff = false;
    for (int index = 1; index < argc && expected.result == 0 && !inPlace; ++index) {
        texts[index] = Upper(texts[index]);
        if (texts[index].empty() || texts[index][0] != '-') {
            expected.result = -1;
            break;
        }
        std::string name = texts[index].substr(1);
        const Directive* pFound = nullptr;
        for (const Directive& directive : kDirectives) {
            if (name == directive.pName) {
                pFound = &directive;
                break;
            }
        }
        if (pFound == nullptr || pFound->takes == Takes::Help) {
            expected.result = -1;
            break;
        }
        if (pFound->takes == Takes::Whole) {
            expected.result = 1;
            break;
        }
        if (pFound->takes == Takes::Paths) {
            if (index + 1 > argc - 1) {
                expected.result = -1;
            }
            inPlace = true;
            inIndex = index;
            break;
        }
        treeDirective = treeDirective || name == "CHK" || name == "J";
        diff = diff || name == "DIFF";
        expected.noProject = expected.noProject || name == "NP";
        bool missing = pFound->takes != Takes::Nothing && index + 1 > argc - 1;
        std::int16_t number = -1;
        int textIndex = -1;
        if (pFound->takes != Takes::Nothing && !missing) {
            ++index;
            number = Number(texts[index]);
            textIndex = index;
            if (name == "J" || name == "AS") {
                number = WholeNumber(texts[index], name == "J" ? 256 : 500);
                // A refused number ends the walk as a missing one does.
                missing = number < 0;
            }
        }
        if (name == "NO")
            config.programOutput = False;
        if (name == "NC")
            config.commentsWithNoCode = number;
        if (name == "NA")
            config.stripNonAscii = 1;
        if (name == "NQ")
            config.quotesToOctal = True;
        if (name == "LG")
            config.stripNonAscii = 3;
        if (name == "CC")
            config.commentsWithCode = number;
        if (name == "FC")
            expected.configName = -2;
        if (name == "FNC")
            expected.configName = textIndex;
        if (name == "FI")
            expected.inName = textIndex;
        if (name == "FO")
            expected.outName = textIndex;
        if (name == "AF")
            expected.asFile = textIndex;
        if (name == "SC")
            expected.showFor = textIndex;
        if (name == "GIT") {
            diff = true;  // goes with -in only, as -diff does
            if (!missing && (texts[index].empty() || texts[index][0] == '-')) {
                expected.result = -1;
            }
            expected.gitRevision = textIndex;
        }
        if (name == "LN") {
            lineRanges = true;
            // A range that is not N:M with 1 <= N <= M ends the walk as a
            // missing argument does.
            missing = missing || !IsLineRange(texts[index]);
        }
        if (name == "F")
            config.functionSpacing = number;
        if (name == "T")
            config.useTabs = True;
        if (name == "I")
            config.indentSpacing = number;
        if (name == "BCL")
            config.braceOnNewLine = False;
        if (name == "BNL")
            config.braceOnNewLine = True;
        if (name == "QB")
            config.queueBuffer = number < 2 ? 2 : number;
        if (name == "IC")
            config.indentComments = True;
        if (name == "KG")
            config.keepCommentGap = True;
        if (name == "KI")
            config.keepInlineComments = True;
        if (name == "NN")
            config.indentNamespaces = False;
        if (name == "AS")
            config.accessLabelIndent = number;
        if (name == "NCL")
            config.indentCaseLabels = False;
        if (name == "P0")
            config.directivesAtColumn0 = True;
        if (name == "KC")
            config.keepContinuation = True;
        if (name == "CB")
            config.cuddleBraces = True;
        if (name == "CP")
            config.balanceConditionals = True;
        if (name == "FB")
            config.functionBraceOnNewLine = True;
        if (name == "GL")
            config.gotoLabelsAtColumn0 = True;
        // The style table itself is data; what is checked here is that the
        // name is taken unchanged and an unknown one ends the scan.
        if (name == "ST" && !missing && !ApplyStyle(texts[index].c_str(), config)) {
            expected.result = -1;
        }
        if (missing) {
            expected.result = -1;
        }
    }
    const bool named = expected.inName != -1 || expected.outName != -1;
    if (expected.result == 0 && lineRanges) {
        struct stat info;
        const int paths = inPlace ? argc - 1 - inIndex : 0;
        if (expected.showFor != -1 ||
            (inPlace && (paths != 1 ||
                         (stat(texts[static_cast<std::size_t>(inIndex) + 1].c_str(), &info) == 0 &&
                          S_ISDIR(info.st_mode))))) {
            expected.result = -1;
        }
    }
    if (expected.result == 0 &&
        ((inPlace ? named : treeDirective || diff) ||
         (expected.showFor != -1 && (inPlace || named || expected.asFile != -1)) ||
         (expected.asFile != -1 && (inPlace || expected.inName != -1)))) {
        expected.result = -1;
    }
    expected.texts = texts;
    return expected;
}

bool SameConfig(const Config& left, const Config& right) {
    return left.functionSpacing == right.functionSpacing &&
           left.indentSpacing == right.indentSpacing && left.useTabs == right.useTabs &&
           left.commentsWithCode == right.commentsWithCode &&
           left.commentsWithNoCode == right.commentsWithNoCode &&
           left.quotesToOctal == right.quotesToOctal && left.stripNonAscii == right.stripNonAscii &&
           left.braceOnNewLine == right.braceOnNewLine &&
           left.programOutput == right.programOutput && left.queueBuffer == right.queueBuffer &&
           left.indentComments == right.indentComments &&
           left.keepCommentGap == right.keepCommentGap &&
           left.keepInlineComments == right.keepInlineComments &&
           left.indentNamespaces == right.indentNamespaces &&
           left.accessLabelIndent == right.accessLabelIndent &&
           left.indentCaseLabels == right.indentCaseLabels &&
           left.directivesAtColumn0 == right.directivesAtColumn0 &&
           left.keepContinuation == right.keepContinuation &&
           left.cuddleBraces == right.cuddleBraces &&
           left.balanceConditionals == right.balanceConditionals &&
           left.functionBraceOnNewLine == right.functionBraceOnNewLine &&
           left.gotoLabelsAtColumn0 == right.gotoLabelsAtColumn0 && left.style == right.style;
}

const char* Named(int index, const std::vector<char*>& argv) {
    if (index == -2) {
        return pDefaultConfigName;
    }
    return index < 0 ? nullptr : argv[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "r", stdin) == nullptr ||
        std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    // Each argument gets its own heap block, so that the sanitizer sees any
    // access past its end; the directives are upper-cased in place.
    std::vector<std::string> texts(1, "kemptcpp");
    std::string current;
    for (std::size_t index = 0; index < size; ++index) {
        if (pData[index] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(pData[index]));
        }
    }
    if (size > 0) {
        texts.push_back(current);
    }
    std::vector<char*> argv;
    for (const std::string& text : texts) {
        char* pArg = new char[text.size() + 1];
        std::memcpy(pArg, text.c_str(), text.size() + 1);
        argv.push_back(pArg);
    }
    std::vector<char*> argvCall = argv;
    argvCall.push_back(nullptr);

    Config config;
    std::memset(&config, 0x5A, sizeof config);
    char* pInName = nullptr;
    char* pOutName = nullptr;
    pConfig = pDefaultConfigName;
    int argc = static_cast<int>(argv.size());
    // Clear the end-of-file mark a previous help screen left on stdin.
    std::clearerr(stdin);
    TreeRequest tree;
    ProjectRequest project;
    std::int16_t result =
        ProcessCommandLine(argc, argvCall.data(), config, pInName, pOutName, &tree, &project);

    if (result != 0 && result != -1 && result != 1) {
        Fail("result other than 0, -1 or 1", result);
    }
    if (!ValidBoolean(config.useTabs) || !ValidBoolean(config.quotesToOctal) ||
        !ValidBoolean(config.braceOnNewLine) || !ValidBoolean(config.programOutput)) {
        Fail("Boolean field outside False/True", 0);
    }
    if (config.stripNonAscii != 0 && config.stripNonAscii != 1 && config.stripNonAscii != 3) {
        Fail("stripNonAscii outside 0, 1, 3", config.stripNonAscii);
    }
    if (config.queueBuffer < 2) {
        Fail("queueBuffer below 2", config.queueBuffer);
    }
    Expected expected = Walk(texts);
    if (result != expected.result) {
        Fail("result differs from the directive walk", result);
    }
    if (!SameConfig(config, expected.config)) {
        Fail("settings differ from the directive walk", 0);
    }
    if (pInName != Named(expected.inName, argv) || pOutName != Named(expected.outName, argv) ||
        pConfig != Named(expected.configName, argv)) {
        Fail("file names differ from the directive walk", 0);
    }
    // A scan that stops early leaves the later directives untaken, so the
    // project request is compared only for a whole command line.
    if (result == 0 && (project.pAsFile != Named(expected.asFile, argv) ||
                        project.pShowFor != Named(expected.showFor, argv) ||
                        (project.noProject == True) != expected.noProject)) {
        Fail("project directives differ from the directive walk", 0);
    }
    if (result == 0 && tree.pGitRevision != Named(expected.gitRevision, argv)) {
        Fail("the commit of -git differs from the directive walk", 0);
    }
    if (result == 0) {
        Config again;
        SetCommandLineDefaults(again);
        ApplyCommandLineSettings(argc, argvCall.data(), again);
        if (!SameConfig(again, config)) {
            Fail("the settings applied again differ from those of the scan", 0);
        }
    }
    for (std::size_t index = 0; index < argv.size(); ++index) {
        if (expected.texts[index] != argv[index]) {
            Fail("argument text changed otherwise than by upper-casing a directive",
                 static_cast<long>(index));
        }
    }
    for (char* pArg : argv) {
        delete[] pArg;
    }
    pConfig = pDefaultConfigName;
    return 0;
}
