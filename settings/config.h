// The settings of one formatting run: the one-byte Boolean, the Config record
// with its two sets of defaults, and pConfig, the configuration file to read.
#pragma once

#include <cstdint>

class LineRanges;

// A one-byte truth value. Only False and True are ever stored; readers test
// against one exact value, as each stage documents.
enum Boolean : std::uint8_t { False = 0, True = 0xFF };

// A plain value record, copied freely.
struct Config {
    std::int16_t functionSpacing;     // empty lines after a closing brace at indentation 0
    std::int16_t indentSpacing;       // columns per level; columns one tab stands for
    Boolean useTabs;                  // True: indentation written with tabs
    std::int16_t commentsWithCode;    // column of a comment beside code or a brace
    std::int16_t commentsWithNoCode;  // column of a comment on a line of its own
    Boolean quotesToOctal;            // True: filtered bytes in literals become octal escapes
    std::int16_t stripNonAscii;       // filter mode: 0 off, 1 ASCII only, 3 keep graphic chars
    Boolean braceOnNewLine;           // False: join opening braces to the code line before
    Boolean programOutput;            // True: report, question, progress and closing lines
    std::int16_t queueBuffer;         // look-ahead lines held back by the writer, at least 2
    // Layout settings beyond the classic layout; at their defaults (below) the
    // layout is exactly the classic one.
    Boolean indentComments;      // True: a comment line is indented like the code around it
    Boolean keepCommentGap;      // True: a comment beside code keeps its gap to the code
    Boolean keepInlineComments;  // True: a block comment with code after it stays in the code
    Boolean indentNamespaces;    // False: namespace and extern "C" bodies not indented
    std::int16_t
        accessLabelIndent;        // columns of public: etc. in from the class; -1 with the members
    Boolean indentCaseLabels;     // False: case and default labels at their switch's column
    Boolean directivesAtColumn0;  // True: preprocessor directives start at column 0
    Boolean keepContinuation;     // True: a continuation line keeps its offset
    Boolean cuddleBraces;         // True: code after a closing brace stays on its line
    Boolean balanceConditionals;  // True: the branches of an #if count their braces once
    Boolean functionBraceOnNewLine;  // True, with braces joined: a function's { on its own line
    Boolean gotoLabelsAtColumn0;     // True: a goto label stands at column 0
    std::int16_t style;      // the named style applied last (StyleIndex), kStyleClassic first
    std::uint16_t autoKept;  // with style auto: the AutoField bits a later directive set
    // The input lines the run may change, or null for all of them. Not
    // owned: the caller keeps the set alive for the run.
    const LineRanges* pLineRanges;
};

// accessLabelIndent when access labels stand with the members.
constexpr std::int16_t kAccessLabelsWithMembers = -1;

// The built-in configuration file name, "KemptCPP.Cfg" in the current directory.
extern char* const pDefaultConfigName;

// The configuration file to read, or null for none. Points at the built-in
// name before the command line is read, or at a command-line argument.
extern char* pConfig;

// Sets every field to the defaults of a run without a configuration file.
void SetCommandLineDefaults(Config& config);

// Sets every field to the defaults a configuration file starts from, which
// are those of the command line: the character filter is off (stripNonAscii
// 0) unless the file switches it on.
void SetConfigFileDefaults(Config& config);
