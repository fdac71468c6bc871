#include "settings/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "settings/styles.h"

namespace {
// The six characters isspace accepts in the C locale, compared directly so that neither the locale
// nor a negative char matters.
bool IsBlank(char value) {
    return value == ' ' || value == '\t' || value == '\n' || value == '\v' || value == '\f' ||
           value == '\r';
}

bool MissingArgument(int& argIndex, int argc, char** argv, const char* pKind) {
    if (argIndex + 1 <= argc - 1) {
        return false;
    }
    std::printf("Expected Another %s Parameter For Command Directive %s\n", pKind, argv[argIndex]);
    PrintProgramHelp(argv);
    argIndex = -1;
    return true;
}

// The number in argv[argIndex + 1] for a directive that takes a whole number
// from lowest to highest; argIndex moves on to it. Only decimal digits make
// one (no blanks, no sign): unlike the atol reading of the classic
// directives, "12x", "-3" or an empty argument is refused, not read as
// another number. A missing argument is reported as intAssign reports it;
// anything else that is no number in the range is reported with the
// directive and the value as typed. After either, the help screen has been
// shown, argIndex is -1 and the result is -1.
std::int16_t wholeNumberAssign(int& argIndex, int argc, char** argv, std::int16_t lowest,
                               std::int16_t highest) {
    if (MissingArgument(argIndex, argc, argv, "Integer")) {
        return -1;
    }
    const char* pText = argv[argIndex + 1];
    long value = 0;
    bool whole = *pText != '\0';
    for (const char* pDigit = pText; whole && *pDigit != '\0'; ++pDigit) {
        whole = *pDigit >= '0' && *pDigit <= '9';
        // Past the range the digits still have to be looked at, not added up.
        if (whole && value <= highest) {
            value = value * 10 + (*pDigit - '0');
        }
    }
    if (!whole || value < lowest || value > highest) {
        std::printf("Command Line Error : %s Takes A Whole Number From %d To %d, Not \"%s\".\n",
                    argv[argIndex], lowest, highest, pText);
        PrintProgramHelp(argv);
        argIndex = -1;
        return -1;
    }
    ++argIndex;
    return static_cast<std::int16_t>(value);
}

// The ranges of the directives that take a whole number.
constexpr std::int16_t kMostJobs = 256;           // -j; 0 is one job per processor
constexpr std::int16_t kMostAccessColumns = 500;  // -as

// The names of every directive, in upper case, as ProcessCommandLine
// compares them after the "-".
const char* const kDirectiveNames[] = {
    "NO", "NC", "NA",  "NQ",  "LG",   "CC",  "FC",  "FNC", "FI",    "FO",       "F",
    "T",  "I",  "BCL", "BNL", "QB",   "IN",  "CHK", "J",   "-HELP", "-VERSION", "IC",
    "KG", "KI", "NN",  "AS",  "NCL",  "P0",  "KC",  "CB",  "CP",    "ST",       "?",
    "H",  "NP", "AF",  "SC",  "DIFF", "GIT", "LN",  "FB",  "GL",
};
}  // namespace

bool IsDirectiveName(const char* pArg) {
    if (pArg[0] != '-') {
        return false;
    }
    for (const char* pName : kDirectiveNames) {
        const char* pTyped = pArg + 1;
        const char* pWanted = pName;
        for (; *pTyped != '\0' && *pWanted != '\0'; ++pTyped, ++pWanted) {
            const char typed =
                *pTyped >= 'a' && *pTyped <= 'z' ? static_cast<char>(*pTyped - 'a' + 'A') : *pTyped;
            if (typed != *pWanted) {
                break;
            }
        }
        if (*pTyped == '\0' && *pWanted == '\0') {
            return true;
        }
    }
    return false;
}

// Only a to z, whatever the locale: bytes above 127 stay as they are.
void UpperCaseLetters(char* pText) {
    for (; *pText != '\0'; ++pText) {
        if (*pText >= 'a' && *pText <= 'z') {
            *pText = static_cast<char>(*pText - 'a' + 'A');
        }
    }
}

// Reads leading blanks, at most one sign and then digits, stopping at the first other character:
// "12x" gives 12, and text without digits gives 0 rather than an error.
std::int16_t NumberFromText(const char* pText) {
    while (IsBlank(*pText)) {
        ++pText;
    }
    bool negative = false;
    if (*pText == '+' || *pText == '-') {
        negative = *pText == '-';
        ++pText;
    }
    // Unsigned arithmetic wraps instead of overflowing, and the low 16 bits of
    // the wrapped value are those of the whole number.
    std::uint16_t value = 0;
    for (; *pText >= '0' && *pText <= '9'; ++pText) {
        // For "70000" the last step makes 7000 * 10 + 0 = 70000, kept as 70000 - 65536 = 4464.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*pText - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0u - value);
    }
    // Values above 32767 come out negative: 40000 becomes 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(value);
}

// A result of -1 can also be what the user typed, so a caller has to recognise failure by argIndex
// being negative, not by the value.
std::int16_t intAssign(int& argIndex, int argc, char** argv) {
    if (MissingArgument(argIndex, argc, argv, "Integer")) {
        return -1;
    }
    ++argIndex;
    return NumberFromText(argv[argIndex]);
}

// The result points into argv and is no copy, so it must not be freed. The next argument is taken
// whatever it looks like: "-fi -t" makes "-t" the file name.
char* strAssign(int& argIndex, int argc, char** argv) {
    if (MissingArgument(argIndex, argc, argv, "String")) {
        return nullptr;
    }
    ++argIndex;
    return argv[argIndex];
}

namespace {
// Lines 1 to 9 of the help screen: the brief list.
void PrintBriefHelp(char** argv) {
    std::printf("\nC++ Kemptifier     V1.5\n");
    std::printf("-----------------------\n\n");
    std::printf("Usage : %s [ parameters ]\n\n", argv[0]);
    std::printf("            Available Command Line Parameters\n");
    std::printf("            ---------------------------------\n\n");
    std::printf("[-f <num>] [-t]   [-i <num>] [-cc <num>] [-nc <num>]    [-na]\n");
    std::printf("[-nq]      [-lg]  [-bcl]     [-bnl]      [-fi <string>] [-fo <string>]\n");
    std::printf("[-fc]      [-fnc] [-no]      [-qb <num>] [-h] [-?]\n");
    std::printf("\n[] = Optional <> = Parameter Requirement\n");
}

// Lines 11 to 27: a line for each directive of the brief list.
void PrintDetailedHelp() {
    std::printf("\n-f   <num>    : -f 20       : Function Line Spacing.\n");
    std::printf("-t            : -t          : Use Tabs In Indenting.\n");
    std::printf("-i   <num>    : -i 4        : Indent Space Length.\n");
    std::printf("-cc  <num>    : -cc 50      : Comments With Code.\n");
    std::printf("-nc  <num>    : -nc 0       : Comments With No Code.\n");
    std::printf("-na           : -na         : Remove Non-Ascii chars.\n");
    std::printf("-nq           : -nq         : Convert Non-Ascii Chars In Quotes To Octal.\n");
    std::printf("-lg           : -lg         : Leave Graphic Chars.\n");
    std::printf("-bcl          : -bcl        : Open Braces On Code Line.\n");
    std::printf("-bnl          : -bnl        : Open Braces On New Line (default).\n");
    std::printf("-fi  <string> : -fi in.cpp  : Input File Name.\n");
    std::printf("-fo  <string> : -fo out.cpp : Output File Name.\n");
    std::printf("-fc           : -fc         : Use Configuration File In Current Directory.\n");
    std::printf("-fnc <string> : -fnc c.cfg  : Load Custom Configuration File.\n");
    std::printf("-no           : -no         : Suppress Program Output (Unless Errors Occur).\n");
    std::printf("-qb  <num>    : -qb 20      : Define Internal Queue Buffer.\n");
    std::printf("-h    or   -? : -h   or  -? : This Help.\n");
}

const char kRedirectionNote[] = "\n* Support For I/O Redirection Is Provided *\n";

const char kVersion[] = "kemptcpp 1.5\n";
}  // namespace

void PrintProgramHelp(char** argv, HelpQuestion question) {
    PrintBriefHelp(argv);
    if (question == HelpQuestion::OnTerminal && isatty(STDIN_FILENO) == 0) {
        return;
    }
    std::printf("\n More Detail Y/N ? ");
    std::fflush(stdout);
    int answer = std::getchar();
    if (answer != 'Y' && answer != 'y') {
        return;
    }
    PrintDetailedHelp();
    std::printf("%s", kRedirectionNote);
}

void PrintFurtherDirectives() {
    std::printf("-in  <path..> : -in src     : Format Files And Folders In Place (Paths Last).\n");
    std::printf(
        "-chk          : -chk        : With -in: List Files That Would Change, Write None.\n");
    std::printf(
        "-diff         : -diff       : With -in: As -chk, With A Diff Of Each File On Stdout.\n");
    std::printf("-j   <num>    : -j 4        : With -in: Files At Once (All Processors).\n");
    std::printf(
        "-git <string> : -git HEAD   : With -in: Only The Lines Changed Since This Commit.\n");
    std::printf("-np           : -np         : No Project File (.kemptcpp) Looked For.\n");
    std::printf("-af  <string> : -af a.cpp   : Format Standard Input As If It Were This File.\n");
    std::printf("-sc  <string> : -sc a.cpp   : Show The Settings That Apply To This File.\n");
    std::printf(
        "-ln  <N:M>    : -ln 10:20   : Change Only Input Lines N To M; The Rest As Read.\n");
    std::printf("--help        : --help      : This Whole Help.\n");
    std::printf("--version     : --version   : Program Name And Version.\n");
}

// Asks no question, unlike PrintProgramHelp, so it runs through without input.
void PrintFullHelp(char** argv) {
    PrintBriefHelp(argv);
    PrintDetailedHelp();
    PrintLayoutDirectiveHelp();
    PrintFurtherDirectives();
    std::printf("%s", kRedirectionNote);
}

void PrintLayoutDirectiveHelp() {
    std::printf("-ic           : -ic         : Indent Comment Lines Like The Code Around Them.\n");
    std::printf("-kg           : -kg         : Keep The Gap Before A Comment Beside Code.\n");
    std::printf("-ki           : -ki         : Keep Block Comments Inside The Code Line.\n");
    std::printf("-nn           : -nn         : Do Not Indent Namespace Bodies.\n");
    std::printf(
        "-as  <num>    : -as 1       : Access Labels This Many Columns In From Their Class.\n");
    std::printf("-ncl          : -ncl        : Case Labels At The Column Of Their Switch.\n");
    std::printf("-p0           : -p0         : Preprocessor Directives At Column 0.\n");
    std::printf("-kc           : -kc         : Keep The Offset Of Continuation Lines.\n");
    std::printf("-cb           : -cb         : Keep Code After A Closing Brace On Its Line.\n");
    std::printf("-cp           : -cp         : Braces In #if Branches Count Once.\n");
    std::printf(
        "-fb           : -fb         : With -bcl: A Function's Brace On A Line Of Its Own.\n");
    std::printf("-gl           : -gl         : Goto Labels At Column 0.\n");
    std::printf(
        "-st  <string> : -st google  : Named Style: classic, google, llvm, attach, auto.\n");
}

namespace {
// What TakeSetting made of a directive.
enum class Taken : std::uint8_t {
    Setting,     // a setting directive, applied (argIndex is -1 when its argument was missing)
    NotSetting,  // another directive, or none: nothing done
    Failed,      // a setting directive whose value is refused, reported with the help screen
};

// The setting -st auto reads that the directive pName (upper case, after the
// "-") sets, as an AutoField bit; 0 for the others.
std::uint16_t AutoFieldOf(const char* pName) {
    struct FieldOf {
        const char* pDirective;
        std::uint16_t field;
    };
    static constexpr FieldOf kFields[] = {
        {"I", kAutoIndent},          {"T", kAutoTabs},
        {"BCL", kAutoBraces},        {"BNL", kAutoBraces},
        {"FB", kAutoFunctionBraces}, {"NCL", kAutoCaseLabels},
        {"NN", kAutoNamespaces},     {"AS", kAutoAccessLabels},
        {"P0", kAutoDirectives},     {"GL", kAutoGotoLabels},
        {"F", kAutoFunctionSpacing},
    };
    for (const FieldOf& entry : kFields) {
        if (std::strcmp(pName, entry.pDirective) == 0) {
            return entry.field;
        }
    }
    return 0;
}

// Applies the setting directive named pName (upper case, after the "-") at
// argIndex to config; its argument, if it takes one, is the next argument,
// and argIndex moves on to it.
Taken TakeSetting(const char* pName, int& argIndex, int argc, char** argv, Config& config) {
    auto is = [pName](const char* pDirective) { return std::strcmp(pName, pDirective) == 0; };
    if (is("NO")) {
        config.programOutput = False;
    } else if (is("NC")) {
        config.commentsWithNoCode = intAssign(argIndex, argc, argv);
    } else if (is("NA")) {
        config.stripNonAscii = 1;
    } else if (is("NQ")) {
        config.quotesToOctal = True;
    } else if (is("LG")) {
        config.stripNonAscii = 3;
    } else if (is("CC")) {
        config.commentsWithCode = intAssign(argIndex, argc, argv);
    } else if (is("F")) {
        config.functionSpacing = intAssign(argIndex, argc, argv);
    } else if (is("T")) {
        config.useTabs = True;
    } else if (is("I")) {
        config.indentSpacing = intAssign(argIndex, argc, argv);
    } else if (is("BCL")) {
        config.braceOnNewLine = False;
    } else if (is("BNL")) {
        config.braceOnNewLine = True;
    } else if (is("QB")) {
        std::int16_t number = intAssign(argIndex, argc, argv);
        config.queueBuffer = number < 2 ? 2 : number;
    } else if (is("IC")) {
        config.indentComments = True;
    } else if (is("KG")) {
        config.keepCommentGap = True;
    } else if (is("KI")) {
        config.keepInlineComments = True;
    } else if (is("NN")) {
        config.indentNamespaces = False;
    } else if (is("AS")) {
        config.accessLabelIndent = wholeNumberAssign(argIndex, argc, argv, 0, kMostAccessColumns);
    } else if (is("NCL")) {
        config.indentCaseLabels = False;
    } else if (is("P0")) {
        config.directivesAtColumn0 = True;
    } else if (is("KC")) {
        config.keepContinuation = True;
    } else if (is("CB")) {
        config.cuddleBraces = True;
    } else if (is("CP")) {
        config.balanceConditionals = True;
    } else if (is("FB")) {
        config.functionBraceOnNewLine = True;
    } else if (is("GL")) {
        config.gotoLabelsAtColumn0 = True;
    } else if (is("ST")) {
        const char* pStyle = strAssign(argIndex, argc, argv);
        if (pStyle != nullptr && !ApplyStyle(pStyle, config)) {
            std::printf("Unknown Style Name %s\n", pStyle);
            PrintProgramHelp(argv);
            return Taken::Failed;
        }
    } else {
        return Taken::NotSetting;
    }
    // A setting given after -st auto is not read from the file.
    if (config.style == kStyleAuto) {
        config.autoKept = static_cast<std::uint16_t>(config.autoKept | AutoFieldOf(pName));
    }
    return Taken::Setting;
}

// The directives other than settings that take the next argument.
bool TakesArgument(const char* pName) {
    for (const char* pWith : {"FNC", "FI", "FO", "J", "AF", "SC", "GIT", "LN"}) {
        if (std::strcmp(pName, pWith) == 0) {
            return true;
        }
    }
    return false;
}

// Reads a decimal number of 1 to UINT32_MAX from pText up to the byte
// `end` (digits only, at least one); false for anything else.
bool LineNumberOf(const char*& pText, char end, std::uint32_t& number) {
    std::uint64_t value = 0;
    const char* pDigit = pText;
    for (; *pDigit >= '0' && *pDigit <= '9'; ++pDigit) {
        value = value * 10 + static_cast<std::uint64_t>(*pDigit - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    if (pDigit == pText || *pDigit != end || value == 0) {
        return false;
    }
    number = static_cast<std::uint32_t>(value);
    pText = pDigit;
    return true;
}

// -ln N:M: the range added to *pRanges (null: checked only). False after an
// error, which has been reported with the help screen; argIndex is then -1.
bool TakeLineRange(int& argIndex, int argc, char** argv, LineRanges* pRanges) {
    if (MissingArgument(argIndex, argc, argv, "Range")) {
        return false;
    }
    const char* pText = argv[argIndex + 1];
    const char* pAt = pText;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (!LineNumberOf(pAt, ':', first) || !LineNumberOf(++pAt, '\0', last) || first > last) {
        std::printf(
            "Command Line Error : %s Takes Input Lines N:M, Whole Numbers With 1 <= N <= M, "
            "Not \"%s\".\n",
            argv[argIndex], pText);
        PrintProgramHelp(argv);
        argIndex = -1;
        return false;
    }
    if (pRanges != nullptr && !pRanges->add(first, last)) {
        std::printf("Command Line Error : No Memory For The Range %s Of %s.\n", pText,
                    argv[argIndex]);
        argIndex = -1;
        return false;
    }
    ++argIndex;
    return true;
}

// The message of a directive that does not go with the others given, or null.
// lineRanges: -ln was given; pathCount: the paths after -in.
const char* Mismatch(const TreeRequest& tree, bool treeDirective, const ProjectRequest& project,
                     const char* pInName, const char* pOutName, bool lineRanges, int pathCount,
                     char** ppPaths) {
    const bool inPlace = tree.firstPath != 0;
    if (lineRanges && project.pShowFor != nullptr) {
        return "-LN Does Not Go With -SC";
    }
    if (lineRanges && inPlace) {
        struct stat info;
        if (pathCount != 1 || (stat(ppPaths[0], &info) == 0 && S_ISDIR(info.st_mode))) {
            return "-LN Goes With -IN On One File Only";
        }
    }
    if (inPlace ? pInName != nullptr || pOutName != nullptr : treeDirective) {
        return inPlace ? "-FI And -FO Do Not Go With -IN" : "-CHK And -J Go With -IN Only";
    }
    if (!inPlace && tree.showDiff == True) {
        return "-DIFF Goes With -IN Only";
    }
    if (!inPlace && tree.pGitRevision != nullptr) {
        return "-GIT Goes With -IN Only";
    }
    if (project.pShowFor != nullptr &&
        (inPlace || pInName != nullptr || pOutName != nullptr || project.pAsFile != nullptr)) {
        return "-SC Does Not Go With -FI, -FO, -AF Or -IN";
    }
    if (project.pAsFile != nullptr && (inPlace || pInName != nullptr)) {
        return "-AF Does Not Go With -FI Or -IN";
    }
    return nullptr;
}
}  // namespace

void ApplyCommandLineSettings(int argc, char** argv, Config& config) {
    for (int argIndex = 1; argIndex < argc; ++argIndex) {
        const char* pName = argv[argIndex] + 1;
        if (TakeSetting(pName, argIndex, argc, argv, config) != Taken::NotSetting) {
            continue;
        }
        if (std::strcmp(pName, "IN") == 0) {
            return;  // paths follow
        }
        if (TakesArgument(pName)) {
            ++argIndex;
        }
    }
}

std::int16_t ProcessCommandLine(int argc, char** argv, Config& config, char*& pInName,
                                char*& pOutName, TreeRequest* pTree, ProjectRequest* pProject,
                                LineRanges* pLineRanges) {
    TreeRequest unusedTree;
    TreeRequest& tree = pTree != nullptr ? *pTree : unusedTree;
    tree = TreeRequest();
    ProjectRequest unusedProject;
    ProjectRequest& project = pProject != nullptr ? *pProject : unusedProject;
    project = ProjectRequest();
    bool treeDirective = false;  // -chk or -j seen
    bool lineRanges = false;     // -ln seen
    if (pLineRanges != nullptr) {
        pLineRanges->clear();
    }
    SetCommandLineDefaults(config);
    // -fc always means the built-in name, also when an earlier call in the
    // same process has already cleared pConfig.
    pConfig = nullptr;

    for (int argIndex = 1; argIndex < argc; ++argIndex) {
        char* pArg = argv[argIndex];
        UpperCaseLetters(pArg);
        if (pArg[0] != '-') {
            std::printf("Command Line Error : Expected Command Directive For %s.\n", pArg);
            PrintProgramHelp(argv);
            return -1;
        }
        const char* pName = pArg + 1;
        auto is = [pName](const char* pDirective) { return std::strcmp(pName, pDirective) == 0; };
        const Taken taken = TakeSetting(pName, argIndex, argc, argv, config);
        if (taken == Taken::Failed) {
            return -1;
        }
        if (taken == Taken::Setting) {
            // nothing more to do here
        } else if (is("FC")) {
            pConfig = pDefaultConfigName;
        } else if (is("FNC")) {
            pConfig = strAssign(argIndex, argc, argv);
        } else if (is("FI")) {
            pInName = strAssign(argIndex, argc, argv);
        } else if (is("FO")) {
            pOutName = strAssign(argIndex, argc, argv);
        } else if (is("IN")) {
            // Paths follow, as written, whatever they look like.
            if (strAssign(argIndex, argc, argv) == nullptr) {
                return -1;
            }
            tree.firstPath = argIndex;
            break;
        } else if (is("CHK")) {
            tree.checkOnly = True;
            treeDirective = true;
        } else if (is("DIFF")) {
            tree.showDiff = True;
        } else if (is("GIT")) {
            // A commit as git names it, never upper-cased; one that begins
            // with "-" would reach git as an option.
            const char* pRevision = strAssign(argIndex, argc, argv);
            if (pRevision != nullptr && (pRevision[0] == '\0' || pRevision[0] == '-')) {
                std::printf("Command Line Error : -GIT Takes A Commit, Not \"%s\".\n", pRevision);
                PrintProgramHelp(argv);
                return -1;
            }
            tree.pGitRevision = pRevision;
        } else if (is("J")) {
            tree.jobs = wholeNumberAssign(argIndex, argc, argv, 0, kMostJobs);
            treeDirective = true;
        } else if (is("NP")) {
            project.noProject = True;
        } else if (is("AF")) {
            project.pAsFile = strAssign(argIndex, argc, argv);
        } else if (is("SC")) {
            project.pShowFor = strAssign(argIndex, argc, argv);
        } else if (is("LN")) {
            if (!TakeLineRange(argIndex, argc, argv, pLineRanges)) {
                return -1;
            }
            lineRanges = true;
        } else if (is("-HELP")) {
            PrintFullHelp(argv);
            return 1;
        } else if (is("-VERSION")) {
            std::printf("%s", kVersion);
            return 1;
        } else if (is("?") || is("H")) {
            std::printf("*** Displaying Brief Help ***\n");
            PrintProgramHelp(argv, HelpQuestion::Always);
            return -1;
        } else {
            std::printf("Unkown Command Directive %s \n", pName);
            PrintProgramHelp(argv);
            return -1;
        }
        // A directive whose argument was missing has reported it already.
        if (argIndex < 0) {
            return -1;
        }
    }
    const int pathCount = tree.firstPath != 0 ? argc - tree.firstPath : 0;
    const char* pMismatch = Mismatch(tree, treeDirective, project, pInName, pOutName, lineRanges,
                                     pathCount, argv + tree.firstPath);
    if (pMismatch != nullptr) {
        std::printf("Command Line Error : %s.\n", pMismatch);
        PrintProgramHelp(argv);
        return -1;
    }
    return 0;
}
