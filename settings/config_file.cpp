/*
 * Turns the "KEYWORD = value" lines of a configuration file into fields of a Config.
 * ReadConfigFile opens the file, SetConfig resets the record and loops over the lines, and
 * ApplyLine finds the keyword, then the "=", and passes the text after it on as a style name,
 * number or switch. Words are matched as plain substrings of upper-cased text, so the order of the
 * word table decides which one wins. Lines take effect in file order, and a later line replaces
 * what an earlier one stored in the same field. A faulty line is reported and counted but does not
 * stop the reading; a failed line read does.
 */
#include "settings/config_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "common/message_sink.h"
#include "common/read_line.h"
#include "settings/command_line.h"
#include "settings/styles.h"

// The position of a word must equal its ConfigWords value, so a new word goes into both lists at
// the same place. The order matters too: "FUNCTION_SPACING" contains "ON" and
// "COMMENTS_WITH_NOCODE" contains "NO", and they are recognised as keywords only because the
// switch words are tried after them.
const char pConfigKeyWords[kConfigWordCount][29] = {";",
                                                    "FUNCTION_SPACING",
                                                    "USE_TABS",
                                                    "INDENT_SPACING",
                                                    "NONASCII_QUOTES_TO_OCTAL",
                                                    "COMMENTS_WITH_CODE",
                                                    "COMMENTS_WITH_NOCODE",
                                                    "LEAVE_GRAPHIC_CHARS",
                                                    "ASCII_CHARS_ONLY",
                                                    "PLACE_BRACE_ON_NEW_LINE",
                                                    "PROGRAM_OUTPUT",
                                                    "QUEUE_BUFFER",
                                                    "INDENT_COMMENTS",
                                                    "KEEP_COMMENT_GAP",
                                                    "KEEP_INLINE_COMMENTS",
                                                    "INDENT_NAMESPACES",
                                                    "ACCESS_LABEL_INDENT",
                                                    "INDENT_CASE_LABELS",
                                                    "DIRECTIVES_AT_COLUMN_0",
                                                    "KEEP_CONTINUATION",
                                                    "CUDDLE_BRACES",
                                                    "BALANCE_CONDITIONALS",
                                                    "FUNCTION_BRACE_ON_NEW_LINE",
                                                    "GOTO_LABELS_AT_COLUMN_0",
                                                    "STYLE",
                                                    "=",
                                                    "YES",
                                                    "ON",
                                                    "NO",
                                                    "OFF"};

namespace {
// Matches anywhere in the text, without regard to word boundaries, and is case-sensitive, so the
// text must already be upper-cased. For KeyUseTabs, "USE_TABS = YES" gives a pointer to " = YES".
char* PastWord(char* pSearch, ConfigWords word) {
    char* pFound = std::strstr(pSearch, pConfigKeyWords[word]);
    return pFound == nullptr ? nullptr : pFound + std::strlen(pConfigKeyWords[word]);
}

// Null means that word is no plain switch. ApplyLine sends a setting keyword that neither
// NumberField nor this function knows to the character filter, so a new switch keyword needs its
// case here or it would change stripNonAscii.
Boolean* SwitchField(ConfigWords word, Config& config) {
    switch (word) {
        case KeyUseTabs:
            return &config.useTabs;
        case KeyNonAsciiQuotesToOctal:
            return &config.quotesToOctal;
        case KeyPlaceBraceOnNewLine:
            return &config.braceOnNewLine;
        case KeyProgramOutput:
            return &config.programOutput;
        case KeyIndentComments:
            return &config.indentComments;
        case KeyKeepCommentGap:
            return &config.keepCommentGap;
        case KeyKeepInlineComments:
            return &config.keepInlineComments;
        case KeyIndentNamespaces:
            return &config.indentNamespaces;
        case KeyIndentCaseLabels:
            return &config.indentCaseLabels;
        case KeyDirectivesAtColumn0:
            return &config.directivesAtColumn0;
        case KeyKeepContinuation:
            return &config.keepContinuation;
        case KeyCuddleBraces:
            return &config.cuddleBraces;
        case KeyBalanceConditionals:
            return &config.balanceConditionals;
        case KeyFunctionBraceOnNewLine:
            return &config.functionBraceOnNewLine;
        case KeyGotoLabelsAtColumn0:
            return &config.gotoLabelsAtColumn0;
        default:
            return nullptr;
    }
}

// The counterpart of SwitchField for 16-bit settings. ApplyLine asks here first, and null sends it
// on to SwitchField.
std::int16_t* NumberField(ConfigWords word, Config& config) {
    switch (word) {
        case KeyFunctionSpacing:
            return &config.functionSpacing;
        case KeyIndentSpacing:
            return &config.indentSpacing;
        case KeyCommentsWithCode:
            return &config.commentsWithCode;
        case KeyCommentsWithNoCode:
            return &config.commentsWithNoCode;
        case KeyQueueBuffer:
            return &config.queueBuffer;
        case KeyAccessLabelIndent:
            return &config.accessLabelIndent;
        default:
            return nullptr;
    }
}

// The setting -st auto reads that the keyword word sets, as an AutoField
// bit; 0 for the others.
std::uint16_t AutoFieldOf(ConfigWords word) {
    // The result is OR-ed into Config::autoKept, so the 0 of the default case leaves the mask as
    // it was.
    switch (word) {
        case KeyIndentSpacing:
            return kAutoIndent;
        case KeyUseTabs:
            return kAutoTabs;
        case KeyPlaceBraceOnNewLine:
            return kAutoBraces;
        case KeyFunctionBraceOnNewLine:
            return kAutoFunctionBraces;
        case KeyIndentCaseLabels:
            return kAutoCaseLabels;
        case KeyIndentNamespaces:
            return kAutoNamespaces;
        case KeyAccessLabelIndent:
            return kAutoAccessLabels;
        case KeyDirectivesAtColumn0:
            return kAutoDirectives;
        case KeyGotoLabelsAtColumn0:
            return kAutoGotoLabels;
        case KeyFunctionSpacing:
            return kAutoFunctionSpacing;
        default:
            return 0;
    }
}

// NUL is deliberately outside the range, which lets a forward skip over blanks stop at the end of
// the text. Bytes from 0x80 up are not blank whether char is signed (they are negative) or
// unsigned (they are above 0x20).
bool IsBlankByte(char value) {
    return value >= 0x01 && value <= 0x20;
}

// The value of a STYLE line is one name with blanks around it; a name that is
// no style is reported as a syntax error with the name as its detail.
void ApplyStyleLine(char* pValue, int& lineNumber, int& errorCount, Config& config) {
    while (IsBlankByte(*pValue)) {
        ++pValue;
    }
    // Trims from the end by writing a NUL into the line buffer: " AUTO " becomes "AUTO". The test
    // against pValue keeps the scan inside the value when nothing but blanks was there.
    char* pEnd = pValue + std::strlen(pValue);
    while (pEnd > pValue && IsBlankByte(pEnd[-1])) {
        --pEnd;
    }
    *pEnd = '\0';
    if (!ApplyStyle(pValue, config)) {
        ErrorMessage(lineNumber, 1, errorCount, pValue);
    }
}

// One line already upper-cased; pLine may be cut at its ";".
void ApplyLine(char* pLine, int& lineNumber, int& errorCount, Config& config) {
    // Starting from KeyComment makes the search go through the whole table instead of preferring
    // one word.
    ConfigWords word = KeyComment;
    char* pRest = FindConfigWords(pLine, word);
    // Blank lines and pure remarks end here, and so does text without any table word; none of them
    // counts as an error.
    if (word == KeyComment) {
        return;
    }
    // An "=" or a switch word turned up but no setting keyword did: "INDENT = 4" lands here, since
    // "INDENT" alone is not in the table.
    if (word >= KeyEquals) {
        ErrorMessage(lineNumber, 4, errorCount, nullptr);
        return;
    }
    // Asking for "=" by name puts it ahead of table order; in "USE_TABS = STYLE" the plain search
    // would find STYLE first. If there is no "=", the search falls back to the table and changes
    // equals, so equals is what must be tested: "USE_TABS YES" leaves KeyYes there and is reported
    // with USE_TABS as the detail. Past that test pValue is not null.
    ConfigWords equals = KeyEquals;
    char* pValue = FindConfigWords(pRest, equals);
    if (equals != KeyEquals) {
        ErrorMessage(lineNumber, 1, errorCount, pConfigKeyWords[word]);
    } else if (word == KeyStyle) {
        ApplyStyleLine(pValue, lineNumber, errorCount, config);
    } else if (std::int16_t* pNumber = NumberField(word, config)) {
        // The type argument has to fit the overload that the field's type selects: 2 with a 16-bit
        // field, 1 with a Boolean. A mismatch would silently store nothing.
        ConfigAssignment(KeyComment, 2, lineNumber, errorCount, pValue, *pNumber);
    } else if (Boolean* pSwitch = SwitchField(word, config)) {
        ConfigAssignment(KeyComment, 1, lineNumber, errorCount, pValue, *pSwitch);
    } else {
        // Both filter keywords share one field: a value that is not
        // recognised switches the filter off.
        Boolean filterOn = False;
        ConfigAssignment(KeyComment, 1, lineNumber, errorCount, pValue, filterOn);
        // Since the field is shared, the last filter line decides: ASCII_CHARS_ONLY = YES stores
        // 1, and a following LEAVE_GRAPHIC_CHARS = NO sets it back to 0.
        std::int16_t mode = word == KeyLeaveGraphicChars ? 3 : 1;
        config.stripNonAscii = filterOn == True ? mode : 0;
    }
    // A line after STYLE = AUTO keeps its setting from the file's reading.
    if (word != KeyStyle && config.style == kStyleAuto) {
        // Lines read before the style became auto set no bit, so their place in the file matters.
        config.autoKept = static_cast<std::uint16_t>(config.autoKept | AutoFieldOf(word));
    }
    // Raised also after an error, and without a message of its own.
    if (word == KeyQueueBuffer && config.queueBuffer < 2) {
        // QUEUE_BUFFER = 0 becomes 2 silently, while -5 is first reported as out of range and then
        // becomes 2.
        config.queueBuffer = 2;
    }
}
}  // namespace

char* FindConfigWords(char* pSearch, ConfigWords& word) {
    // The cut changes the caller's buffer, so later searches in the same line no longer see the
    // remark. It also removes every ";", which is why the table search can start after that entry.
    char* pRemark = std::strchr(pSearch, ';');
    if (pRemark != nullptr) {
        *pRemark = '\0';
    }
    if (word != KeyComment) {
        char* pPast = PastWord(pSearch, word);
        if (pPast != nullptr) {
            return pPast;
        }
    }
    // The table order decides, not the place in the text.
    for (int index = KeyFunctionSpacing; index <= KeyOff; ++index) {
        // With "NO YES" the result is KeyYes, because YES stands before NO in the table.
        char* pPast = PastWord(pSearch, static_cast<ConfigWords>(index));
        if (pPast != nullptr) {
            word = static_cast<ConfigWords>(index);
            return pPast;
        }
    }
    word = KeyComment;
    return nullptr;
}

void ConfigAssignment(ConfigWords word, int assignType, int& lineNumber, int& errorCount,
                      char* pValue, Boolean& setting) {
    // pValue must not be null from here on; ApplyLine guarantees this by calling only after "="
    // was found.
    if (assignType != 1) {
        return;
    }
    // The search covers the whole table, so a setting keyword in the value wins over a switch
    // word: "STYLE YES" gives KeyStyle and ends in the error below. word is a by-value copy, so
    // the caller's keyword is untouched.
    FindConfigWords(pValue, word);
    if (word == KeyYes || word == KeyOn) {
        setting = True;
    } else if (word == KeyNo || word == KeyOff) {
        setting = False;
    } else {
        ErrorMessage(lineNumber, 1, errorCount, "=");
    }
}

void ConfigAssignment(ConfigWords, int assignType, int& lineNumber, int& errorCount, char* pValue,
                      std::int16_t& setting) {
    if (assignType != 2) {
        return;
    }
    if (std::strpbrk(pValue, "0123456789") != nullptr) {
        setting = NumberFromText(pValue);
    } else {
        // The setting keeps its earlier value, which still goes through the range check below. One
        // line can therefore report two errors, for instance when an earlier line had stored 600.
        ErrorMessage(lineNumber, 3, errorCount, nullptr);
    }
    // The value is kept even when out of range; the error only warns.
    if (setting < 0 || setting > 500) {
        // The check sees the number after its cut to 16 bits: 70000 arrives as 4464 and is
        // reported. Although the value stays stored, the error is counted, so ReadConfigFile
        // returns HasErrors.
        ErrorMessage(lineNumber, 2, errorCount, " Valid Range = 0 - 500");
    }
}

void ErrorMessage(int lineNumber, int errorType, int& errorCount, const char* pDetail) {
    // The message is written in pieces, so the sink is fetched once and used for all of them.
    std::FILE* pSink = MessageSink();
    switch (errorType) {
        case 1:
            std::fputs("Syntax Error After Key Word ", pSink);
            break;
        case 2:
            std::fputs("Range Error  !", pSink);
            break;
        case 3:
            std::fputs("Expected Numeric Data !", pSink);
            break;
        case 4:
            std::fputs("Can't Decipher", pSink);
            break;
        default:
            break;
    }
    if (pDetail != nullptr) {
        std::fputs(pDetail, pSink);
    }
    std::fprintf(pSink, " At Line %d\n", lineNumber);
    // Counted for any errorType, including one that has no text of its own.
    ++errorCount;
}

std::int16_t SetConfig(std::FILE* pConfigFile, Config& config) {
    // Must come before the first line is applied: it discards whatever config held, so settings
    // the file does not mention end up at the file defaults.
    SetConfigFileDefaults(config);
    int errorCount = 0;
    int lineNumber = 0;
    std::int16_t endOfFile = 0;
    while (endOfFile == 0) {
        // The flag is tested only at the top of the loop, so the text returned together with end
        // of file is still applied. The buffer belongs to this loop and is released with delete[]
        // after use.
        char* pLine = ReadLine(pConfigFile, endOfFile);
        ++lineNumber;
        if (pLine == nullptr) {
            // A setting lost for lack of memory would have the file formatted
            // with other settings than asked for, while the run looked fine.
            return -1;
        }
        // Makes keywords, switch words and style names independent of case; the table holds upper
        // case only.
        UpperCaseLetters(pLine);
        ApplyLine(pLine, lineNumber, errorCount, config);
        delete[] pLine;
        // The count goes back in 16 bits, and any count above 0 must make
        // the caller stop and ask: it is held at the largest such value
        // rather than let wrap to 0 or below. A line adds at most two, so the
        // local counter cannot overflow either.
        if (errorCount > INT16_MAX) {
            errorCount = INT16_MAX;
        }
    }
    return static_cast<std::int16_t>(errorCount);
}

ConfigFileRead ReadConfigFile(const char* pPath, const char* pShown, Config& config) {
    std::FILE* pFile = std::fopen(pPath, "r");
    struct stat info;
    // A folder opens, and would read as an empty file that sets nothing.
    if (pFile != nullptr && (fstat(fileno(pFile), &info) != 0 || S_ISDIR(info.st_mode))) {
        // Closing and clearing the pointer sends a folder, or a file whose status cannot be read,
        // through the same failure branch as a failed open. Checking the open handle rather than
        // the path ensures the answer concerns the very file that would be read.
        std::fclose(pFile);
        pFile = nullptr;
    }
    if (pFile == nullptr) {
        std::fprintf(MessageSink(), "\nCouldn't Open Config File %s\n", pShown);
        std::fprintf(MessageSink(), "Read Documents For Configuration Settings\n");
        return ConfigFileRead::Unreadable;
    }
    const std::int16_t errorCount = SetConfig(pFile, config);
    // Closed before the result is examined, so each of the returns below leaves no open file
    // behind.
    std::fclose(pFile);
    // A negative count is the memory failure, not a number of errors. Messages for earlier lines
    // may already have been printed by then.
    if (errorCount < 0) {
        return ConfigFileRead::NoMemory;
    }
    if (errorCount > 0) {
        std::fprintf(MessageSink(), "\n%d Errors In %s Config File.\n\n", errorCount, pShown);
        return ConfigFileRead::HasErrors;
    }
    return ConfigFileRead::Read;
}
