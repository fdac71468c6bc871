// Expectations shared by the settings and whole-program tests: the help
// screen as the user sees it, and whole Config records in printable form.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/config.h"
#include "settings/styles.h"

// Every field by name, Booleans as their stored byte, so a comparison shows
// exactly which setting differs and catches a Boolean that is neither value.
inline std::string describeConfig(const Config& config) {
    return "functionSpacing=" + std::to_string(config.functionSpacing) +
           " indentSpacing=" + std::to_string(config.indentSpacing) +
           " useTabs=" + std::to_string(config.useTabs) +
           " commentsWithCode=" + std::to_string(config.commentsWithCode) +
           " commentsWithNoCode=" + std::to_string(config.commentsWithNoCode) +
           " quotesToOctal=" + std::to_string(config.quotesToOctal) +
           " stripNonAscii=" + std::to_string(config.stripNonAscii) +
           " braceOnNewLine=" + std::to_string(config.braceOnNewLine) +
           " programOutput=" + std::to_string(config.programOutput) +
           " queueBuffer=" + std::to_string(config.queueBuffer) +
           " indentComments=" + std::to_string(config.indentComments) +
           " keepCommentGap=" + std::to_string(config.keepCommentGap) +
           " keepInlineComments=" + std::to_string(config.keepInlineComments) +
           " indentNamespaces=" + std::to_string(config.indentNamespaces) +
           " accessLabelIndent=" + std::to_string(config.accessLabelIndent) +
           " indentCaseLabels=" + std::to_string(config.indentCaseLabels) +
           " directivesAtColumn0=" + std::to_string(config.directivesAtColumn0) +
           " keepContinuation=" + std::to_string(config.keepContinuation) +
           " cuddleBraces=" + std::to_string(config.cuddleBraces) +
           " balanceConditionals=" + std::to_string(config.balanceConditionals) +
           " functionBraceOnNewLine=" + std::to_string(config.functionBraceOnNewLine) +
           " gotoLabelsAtColumn0=" + std::to_string(config.gotoLabelsAtColumn0) +
           " style=" + std::to_string(config.style) +
           " autoKept=" + std::to_string(config.autoKept);
}

// The fields each named style sets, as its documentation lists them; every
// style also switches the character filter off.
inline void setSharedStyleFields(Config& c) {
    c.functionSpacing = 1;
    c.braceOnNewLine = False;
    c.directivesAtColumn0 = True;
    c.keepContinuation = True;
    c.cuddleBraces = True;
    c.balanceConditionals = True;
    c.indentComments = True;
    c.keepCommentGap = True;
    c.keepInlineComments = True;
    c.stripNonAscii = 0;
}

inline void setGoogleStyle(Config& c) {
    setSharedStyleFields(c);
    c.indentSpacing = 2;
    c.indentNamespaces = False;
    c.accessLabelIndent = 1;
    c.indentCaseLabels = True;
    c.style = kStyleGoogle;
}

inline void setLlvmStyle(Config& c) {
    setSharedStyleFields(c);
    c.indentSpacing = 2;
    c.indentNamespaces = False;
    c.accessLabelIndent = 0;
    c.indentCaseLabels = False;
    c.style = kStyleLlvm;
}

inline void setAttachStyle(Config& c) {
    setSharedStyleFields(c);
    c.indentSpacing = 4;
    c.indentNamespaces = True;
    c.accessLabelIndent = 0;
    c.indentCaseLabels = True;
    c.style = kStyleAttach;
}

// defaults with change applied (none when null). A change that leaves the
// defaults as they were could not show that its setting is applied at all.
inline Config changedConfig(const Config& defaults, const std::function<void(Config&)>& change) {
    Config expected = defaults;
    if (change) {
        change(expected);
        EXPECT_NE(describeConfig(expected), describeConfig(defaults)) << "row sets a default value";
    }
    return expected;
}

// The brief list of the help screen (lines 1 to 9), for a program started as
// programName: all of the help after a command-line error when standard input
// is no terminal.
inline std::string briefList(const std::string& programName) {
    return "\nC++ Kemptifier     V1.5\n"
           "-----------------------\n\n"
           "Usage : " +
           programName +
           " [ parameters ]\n\n"
           "            Available Command Line Parameters\n"
           "            ---------------------------------\n\n"
           "[-f <num>] [-t]   [-i <num>] [-cc <num>] [-nc <num>]    [-na]\n"
           "[-nq]      [-lg]  [-bcl]     [-bnl]      [-fi <string>] [-fo <string>]\n"
           "[-fc]      [-fnc] [-no]      [-qb <num>] [-h] [-?]\n"
           "\n[] = Optional <> = Parameter Requirement\n";
}

// The help screen up to its question, for a program started as programName.
inline std::string briefHelp(const std::string& programName) {
    return briefList(programName) + "\n More Detail Y/N ? ";
}

// The detailed list shown after Y or y.
inline const char kDetailedHelp[] =
    "\n-f   <num>    : -f 20       : Function Line Spacing.\n"
    "-t            : -t          : Use Tabs In Indenting.\n"
    "-i   <num>    : -i 4        : Indent Space Length.\n"
    "-cc  <num>    : -cc 50      : Comments With Code.\n"
    "-nc  <num>    : -nc 0       : Comments With No Code.\n"
    "-na           : -na         : Remove Non-Ascii chars.\n"
    "-nq           : -nq         : Convert Non-Ascii Chars In Quotes To Octal.\n"
    "-lg           : -lg         : Leave Graphic Chars.\n"
    "-bcl          : -bcl        : Open Braces On Code Line.\n"
    "-bnl          : -bnl        : Open Braces On New Line (default).\n"
    "-fi  <string> : -fi in.cpp  : Input File Name.\n"
    "-fo  <string> : -fo out.cpp : Output File Name.\n"
    "-fc           : -fc         : Use Configuration File In Current Directory.\n"
    "-fnc <string> : -fnc c.cfg  : Load Custom Configuration File.\n"
    "-no           : -no         : Suppress Program Output (Unless Errors Occur).\n"
    "-qb  <num>    : -qb 20      : Define Internal Queue Buffer.\n"
    "-h    or   -? : -h   or  -? : This Help.\n"
    "\n* Support For I/O Redirection Is Provided *\n";
