// The command line: directives into the settings of the run, the file names,
// the choice of configuration file, and the help screen.
#pragma once

#include <cstdint>

#include "settings/config.h"
#include "settings/line_ranges.h"

// What the directives of a run over files in place ask for: -in, with the
// place of its first path, -chk, -j, -diff and -git. A plain value, filled by
// ProcessCommandLine.
struct TreeRequest {
    int firstPath = 0;          // index in argv of the first path after -in; 0 without -in
    Boolean checkOnly = False;  // -chk: report the files that would change, write none
    std::int16_t jobs = 0;      // -j: files formatted at once, at most 256; 0: one per processor
    Boolean showDiff = False;   // -diff: as -chk, and a unified diff of each such file
    const char* pGitRevision = nullptr;  // -git: only the lines changed since this commit
                                         // (points into argv); null: every line
    // -ln: the lines the one file named may change, or null for all of them;
    // set by the caller from the ranges ProcessCommandLine gathered.
    const LineRanges* pLineRanges = nullptr;
};

// What the directives about project files ask for: -np, -af and -sc. A plain
// value, filled by ProcessCommandLine; the names point into argv.
struct ProjectRequest {
    Boolean noProject = False;  // -np: no project file is looked for
    char* pAsFile = nullptr;    // -af: standard input is formatted as if it were this file
    char* pShowFor = nullptr;   // -sc: show the settings of this file, format nothing
};

// Sets config to the command-line defaults, sets pConfig to null, then applies
// argv[1..argc-1] in order (each argument is upper-cased in place). pInName and
// pOutName (null beforehand) are set by -fi and -fo and, like pConfig after
// -fnc, point into argv.
//
// The scan stops at -in: the arguments after it are paths, taken as written
// (not upper-cased), and their place goes to pTree->firstPath; -chk and -j go
// to *pTree too, and are errors without -in, as are -fi and -fo with it.
// pTree may be null, for callers that run no tree. -diff and -git go with
// -in as -chk does; the commit of -git is taken as written, and one that is
// empty or begins with "-" is an error. -np, -af and -sc go to *pProject (which may be null too);
// -af does not go with -fi or -in, and -sc not with -fi, -fo, -af or -in.
//
// -ln N:M (input lines N to M, 1 <= N <= M, decimal digits only) adds the
// range to *pLineRanges (which may be null: the ranges are then checked and
// dropped); given several times the ranges add up. It goes with the filter,
// -fi, -fo and -af, and with -in only when one path follows it and that path
// is no folder; with -sc, with more paths or with a folder it is an error.
// The caller sets Config::pLineRanges from the ranges once the settings of
// the file are known (a configuration or project file sets its layout
// defaults, and with them a null Config::pLineRanges).
//
// The classic directives read their numbers as atol does (NumberFromText);
// -j (0 to 256) and -as (0 to 500) take only decimal digits that make a
// number in their range, and anything else is an error naming the directive
// and the value.
//
// Returns 0 to go on; -1 after an error or the help of -h and -? (the help
// screen has then been shown; -h and -? read one character from stdin, an
// error only when stdin is a terminal); 1 after
// --help or --version, printed in full without a question, which end the run
// as a success.
std::int16_t ProcessCommandLine(int argc, char** argv, Config& config, char*& pInName,
                                char*& pOutName, TreeRequest* pTree = nullptr,
                                ProjectRequest* pProject = nullptr,
                                LineRanges* pLineRanges = nullptr);

// Applies to config, in their order, the directives of argv that change a
// setting (every one but -fc, -fnc, -fi, -fo, -in and what follows it, -chk,
// -j, -diff, -git, -np, -af, -sc and -ln), as ProcessCommandLine applied them. So a
// project file's settings get the command line's on top. argv must be a
// command line that ProcessCommandLine has taken with result 0: nothing is
// checked or printed again, and argv is not changed.
void ApplyCommandLineSettings(int argc, char** argv, Config& config);

// The number in argv[argIndex + 1] (see NumberFromText); argIndex moves on to
// it. When argIndex is the last argument: prints the error and the help
// screen, sets argIndex to -1 and returns -1.
std::int16_t intAssign(int& argIndex, int argc, char** argv);

// The argument after argIndex itself (not a copy; it stays in argv); argIndex
// moves on to it. When argIndex is the last argument: prints the error and the
// help screen, sets argIndex to -1 and returns null.
char* strAssign(int& argIndex, int argc, char** argv);

// When the help screen asks "More Detail Y/N ?".
enum class HelpQuestion : std::uint8_t {
    Always,      // the help asked for with -h or -?
    OnTerminal,  // the help after a command-line error: only when standard
                 // input is a terminal, since nobody else can answer and a
                 // byte read from a pipe or file would be taken from its text
};

// Prints the help screen with argv[0] as the program name. When question
// allows it, asks for more detail and reads one character from standard
// input: Y or y shows the detailed list, anything else (or the end of input)
// ends the help. Without the question the help ends after the brief list
// and nothing is read.
void PrintProgramHelp(char** argv, HelpQuestion question = HelpQuestion::OnTerminal);

// The help of --help: the whole help screen, both parts, without the question,
// and a line for every directive the program has.
void PrintFullHelp(char** argv);

// One line per directive of a run in place (-in, -chk, -diff, -j, -git), of the
// project files (-np, -af, -sc), of the lines to change (-ln), and for --help
// and --version, in the form of the detailed list; --help shows them, -h and
// -? do not.
void PrintFurtherDirectives();

// Prints one line per layout directive beyond the help screen's list, in the
// form of its detailed list.
void PrintLayoutDirectiveHelp();

// The decimal number at the start of pText as atol reads it (leading
// whitespace, an optional sign, digits up to the first other character; 0
// without digits), cut to its low 16 bits. Never overflows: digits beyond any
// width only wrap.
std::int16_t NumberFromText(const char* pText);

// Whether pArg is spelled like a directive of this program: "-" and the name
// of one, in any case ("-st", "-I", "--Help"); nothing may follow the name.
// pArg is not changed.
bool IsDirectiveName(const char* pArg);

// Turns the letters a to z of pText into upper case, in place.
void UpperCaseLetters(char* pText);
