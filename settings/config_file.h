// The configuration file reader: keyword assignments that replace every
// setting of the command line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "settings/config.h"

// Index into pConfigKeyWords. KeyComment doubles as "no word found".
enum ConfigWords : std::uint8_t {
    KeyComment = 0,
    KeyFunctionSpacing,
    KeyUseTabs,
    KeyIndentSpacing,
    KeyNonAsciiQuotesToOctal,
    KeyCommentsWithCode,
    KeyCommentsWithNoCode,
    KeyLeaveGraphicChars,
    KeyAsciiCharsOnly,
    KeyPlaceBraceOnNewLine,
    KeyProgramOutput,
    KeyQueueBuffer,
    KeyIndentComments,
    KeyKeepCommentGap,
    KeyKeepInlineComments,
    KeyIndentNamespaces,
    KeyAccessLabelIndent,
    KeyIndentCaseLabels,
    KeyDirectivesAtColumn0,
    KeyKeepContinuation,
    KeyCuddleBraces,
    KeyBalanceConditionals,
    KeyFunctionBraceOnNewLine,
    KeyGotoLabelsAtColumn0,
    KeyStyle,
    KeyEquals,
    KeyYes,
    KeyOn,
    KeyNo,
    KeyOff
};

// The number of words in pConfigKeyWords.
constexpr int kConfigWordCount = KeyOff + 1;

// The words of the file, in ConfigWords order, each NUL-padded to 29 bytes.
// The setting keywords stand before "=" and the switch words, since the
// search goes in table order; none is found inside another.
extern const char pConfigKeyWords[kConfigWordCount][29];

// Resets config to the configuration-file defaults, then applies every line
// of pConfigFile (open for reading; it stays with the caller). Prints one
// message per error found and returns the number of errors, held at 32767
// when there are more. Returns -1, with no message of its own, when a line
// could not be read for lack of memory: the settings are then incomplete and
// must not be used; reading stops there.
std::int16_t SetConfig(std::FILE* pConfigFile, Config& config);

// What ReadConfigFile made of a file.
enum class ConfigFileRead : std::int16_t {
    Read,        // read without errors: config holds its settings
    Unreadable,  // it cannot be opened, or is a folder
    HasErrors,   // it has errors, each reported
    NoMemory,    // a line could not be read for lack of memory; nothing printed for it
};

// Opens and reads the configuration file at pPath into config (SetConfig),
// for the runs that ask no question about its errors. Its messages go to the
// calling thread's MessageSink with pShown as its name: "Couldn't Open Config
// File" and "Read Documents For Configuration Settings" when it cannot be
// read, or its errors and then "N Errors In NAME Config File.". config is
// to be used only after Read.
ConfigFileRead ReadConfigFile(const char* pPath, const char* pShown, Config& config);

// Cuts pSearch at its first ";" (writes a NUL there), then looks for word (if
// it is not KeyComment), else for the first of the words 1..16 in table order
// (every word of the table after ";") that occurs anywhere. Sets word to the word found and returns
// a pointer into pSearch just past its first occurrence; sets word to KeyComment and returns null
// when none occurs.
char* FindConfigWords(char* pSearch, ConfigWords& word);

// Reads the value text pValue (it may be cut at a ";") and stores it in
// setting. assignType 1 is a switch, for the Boolean form: YES/ON store True,
// NO/OFF False, anything else reports a syntax error and leaves setting alone.
// assignType 2 is a number, for the 16-bit form: stored when pValue holds a
// digit anywhere (an error otherwise), and reported, but kept, when outside
// 0..500. Any other assignType (or a type that does not match the form) does
// nothing. word is where the switch search starts (KeyComment: table order).
// Errors go through ErrorMessage with lineNumber and errorCount.
void ConfigAssignment(ConfigWords word, int assignType, int& lineNumber, int& errorCount,
                      char* pValue, Boolean& setting);
void ConfigAssignment(ConfigWords word, int assignType, int& lineNumber, int& errorCount,
                      char* pValue, std::int16_t& setting);

// Prints the text of errorType (1 syntax, 2 range, 3 not numeric, 4 cannot
// decipher; others print none), then pDetail unless null, then " At Line %d\n"
// with lineNumber, to the calling thread's MessageSink (standard output unless
// the run has set it); adds one to errorCount.
void ErrorMessage(int lineNumber, int errorType, int& errorCount, const char* pDetail);
