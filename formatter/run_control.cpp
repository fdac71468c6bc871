#include "formatter/run_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/stream_buffer.h"
#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/background_writer.h"
#include "formatter/char_filter.h"
#include "formatter/comment_places.h"
#include "formatter/line_construction.h"
#include "formatter/line_decoder.h"
#include "formatter/line_items.h"
#include "formatter/message_sink.h"
#include "formatter/output_writer.h"
#include "formatter/replace_file.h"
#include "formatter/source_lines.h"
#include "formatter/tree_run.h"
#include "settings/command_line.h"
#include "settings/config_file.h"
#include "settings/styles.h"

namespace {
const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";
const char kWriteFailure[] = "\n#### ERROR ! Writing Output File Failed\n";
const char kReadFailure[] = "\n#### ERROR ! Reading Input File Failed\n";
// The buffer of each of the two streams a run formats through. The default
// buffer of a few kilobytes costs a system call for every few lines.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 16;

// Gives the input stream its buffer; called before anything is read from it.
// A terminal keeps its own buffering: reading from a line-buffered stream is
// what first shows the prompt and the running count written before it.
void UseInputBuffer(std::FILE* pInFile) {
    static char inBuffer[kStreamBufferBytes];
    if (isatty(fileno(pInFile)) == 0) {
        std::setvbuf(pInFile, inBuffer, _IOFBF, sizeof inBuffer);
    }
}

// Gives the output stream its buffer, before anything is written to it. A
// terminal keeps its line buffering.
void UseOutputBuffer(std::FILE* pOutFile) {
    static char outBuffer[kStreamBufferBytes];
    if (pOutFile != stdout || isatty(fileno(stdout)) == 0) {
        std::setvbuf(pOutFile, outBuffer, _IOFBF, sizeof outBuffer);
    }
}

// True when the file named pName is a regular file, the one pStream reads
// (also through another name or link); false for null or anything else. A
// device or pipe is not emptied by being opened for writing.
bool IsFileOf(const char* pName, std::FILE* pStream) {
    struct stat named;
    struct stat read;
    return pStream != nullptr && stat(pName, &named) == 0 && S_ISREG(named.st_mode) &&
           fstat(fileno(pStream), &read) == 0 && named.st_dev == read.st_dev &&
           named.st_ino == read.st_ino;
}

const char* YesNo(Boolean value) {
    return value == True ? "Yes" : "No";
}

// The layout settings beyond the classic ones, each only when it is not at its
// default, so that a run without them reports exactly the classic lines.
void PrintLayoutSettings(const Config& config) {
    Config defaults;
    SetCommandLineDefaults(defaults);
    const char* pStyle = StyleName(config.style);
    if (config.style != defaults.style && pStyle != nullptr) {
        std::printf("Style                              : %s\n", pStyle);
    }
    struct SwitchLine {
        const char* pLabel;
        Boolean value;
        Boolean byDefault;
    };
    const SwitchLine switches[] = {
        {"Indent Comments                    : ", config.indentComments, defaults.indentComments},
        {"Keep Comment Gap                   : ", config.keepCommentGap, defaults.keepCommentGap},
        {"Keep Inline Comments               : ", config.keepInlineComments,
         defaults.keepInlineComments},
        {"Indent Namespaces                  : ", config.indentNamespaces,
         defaults.indentNamespaces},
        {"Indent Case Labels                 : ", config.indentCaseLabels,
         defaults.indentCaseLabels},
        {"Directives At Column 0             : ", config.directivesAtColumn0,
         defaults.directivesAtColumn0},
        {"Keep Continuation                  : ", config.keepContinuation,
         defaults.keepContinuation},
        {"Cuddle Braces                      : ", config.cuddleBraces, defaults.cuddleBraces},
        {"Balance Conditionals               : ", config.balanceConditionals,
         defaults.balanceConditionals},
    };
    for (const SwitchLine& line : switches) {
        if (line.value != line.byDefault) {
            std::printf("%s%s\n", line.pLabel, YesNo(line.value));
        }
    }
    if (config.accessLabelIndent != defaults.accessLabelIndent) {
        std::printf("Access Label Indent                : %d\n", config.accessLabelIndent);
    }
}

void PrintSettingsReport(const Config& config) {
    std::printf("Function Line Spacing              : %d\n", config.functionSpacing);
    std::printf("Use Tabs In Indenting              : %s\n", YesNo(config.useTabs));
    std::printf("Indent Spacing Length              : %d\n", config.indentSpacing);
    std::printf("Comments With Code                 : %d\n", config.commentsWithCode);
    std::printf("Comments With No Code              : %d\n", config.commentsWithNoCode);
    std::printf("Remove Non-ASCII Chars             : ");
    if (config.stripNonAscii == 0) {
        std::printf("No\n");
    } else if (config.stripNonAscii == 1) {
        std::printf("Yes\n");
    } else if (config.stripNonAscii == 3) {
        std::printf("Yes But Not Graphic Chars\n");
    }
    std::printf("Non-Ascii Chars In Quotes To Octal : %s\n", YesNo(config.quotesToOctal));
    std::printf("Open Braces On New Line            : %s\n", YesNo(config.braceOnNewLine));
    std::printf("Program Output                     : %s\n", YesNo(config.programOutput));
    std::printf("Internal Queue Buffer Size         : %d\n", config.queueBuffer);
    PrintLayoutSettings(config);
}

// True for Y or y, False for N or n; any other character is skipped. The end
// of standard input counts as no, since no answer can come any more.
bool AskToContinue(const char* pInName) {
    std::printf("\nDo You Wish To Continue To Process %s File [Y/N] ?",
                pInName != nullptr ? pInName : "(null)");
    std::fflush(stdout);
    for (;;) {
        int answer = std::getchar();
        if (answer == 'Y' || answer == 'y') {
            return true;
        }
        if (answer == 'N' || answer == 'n' || answer == EOF) {
            return false;
        }
    }
}

// Opens a named file for reading with pMode. Some things open that cannot be
// read, a directory for one: the first read fails at once, and that would
// otherwise pass for an empty file. One byte is read ahead and put back so
// such a file is refused like one that does not open (a terminal is not read
// ahead). The file to format (formatInput true) gets the large input buffer
// first.
std::FILE* OpenForReading(const char* pInName, const char* pMode, bool formatInput) {
    std::FILE* pInFile = std::fopen(pInName, pMode);
    if (pInFile == nullptr) {
        return nullptr;
    }
    if (formatInput) {
        UseInputBuffer(pInFile);
    }
    if (isatty(fileno(pInFile)) != 0) {
        // A terminal can be read, and reading ahead would wait for the user
        // to type before the report and the question were shown.
        return pInFile;
    }
    int first = std::getc(pInFile);
    if (std::ferror(pInFile) != 0) {
        std::fclose(pInFile);
        return nullptr;
    }
    if (first == EOF) {
        std::clearerr(pInFile);  // an empty file: the reader sees its end itself
    } else {
        std::ungetc(first, pInFile);
    }
    return pInFile;
}

// Discards the pieces still on the input queue with their texts (the queue's
// own destructor would release the records only), then the queue.
void DestroyInputQueue(QueueList* pInputQueue) {
    if (pInputQueue == nullptr) {
        return;
    }
    ANYOBJECT* pItem;
    while ((pItem = pInputQueue->takeNext()) != nullptr) {
        CleanInputStruct(static_cast<InputStruct*>(pItem));
    }
    delete pInputQueue;
}

// Every way out of the loop releases the whole working state; the writer may
// already have destroyed the output queue, which is then null here.
std::int16_t Finish(QueueList* pInputQueue, QueueList* pOutputQueue, StackList* pIndentStack,
                    std::int16_t result) {
    delete pIndentStack;
    delete pOutputQueue;
    DestroyInputQueue(pInputQueue);
    ReleaseKeptRecords();
    return result;
}

std::int16_t FailForMemory(QueueList* pInputQueue, QueueList* pOutputQueue,
                           StackList* pIndentStack) {
    std::fprintf(MessageSink(), "%s", kMemoryFailure);
    return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
}

// The count is printed only every tenth line, so the number on screen is the
// last multiple of ten reached.
void ShowCount(std::uint32_t lineCount, std::uint32_t shownCount) {
    backSpaceIt(shownCount);
    std::printf("%lu", static_cast<unsigned long>(lineCount));
}
}  // namespace

void backSpaceIt(std::uint32_t number) {
    for (; number != 0; number /= 10) {
        std::printf("%c %c", 8, 8);
    }
}

std::int16_t ProcessFile(std::FILE* pInFile, std::FILE* pOutFile, const Config& config) {
    std::uint32_t lineCount = 0;
    Boolean inBlockComment = False;
    LineCarry lineCarry;  // continued lines and raw strings, carried like inBlockComment
    // Comments placed as read must come out the same when read again: every
    // block comment of a line is cut out at once, or left in the code.
    const InlineComments inlineComments =
        config.keepInlineComments == True ? InlineComments::Kept
        : config.indentComments == True || config.keepCommentGap == True
            ? InlineComments::EveryOne
            : InlineComments::FirstOfPass;
    std::int32_t currentIndent = 0;
    std::int16_t spacingState = 0;
    ConditionalDepths conditionals;

    QueueList* pOutputQueue = new (std::nothrow) QueueList;
    StackList* pIndentStack = new (std::nothrow) StackList;
    QueueList* pInputQueue = new (std::nothrow) QueueList;
    if (pOutputQueue == nullptr || pIndentStack == nullptr || pInputQueue == nullptr) {
        return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
    }

    if (config.programOutput == True) {
        std::printf("\nFeed Me, Feed Me Code ...\n");
        std::printf("Number Of Lines Processed : ");
    }

    SourceLines sourceLines(pInFile);
    CommentPlaces commentPlaces(config);
    LineAsRead* const pAsRead = commentPlaces.wanted() ? commentPlaces.lineAsRead() : nullptr;
    for (;;) {
        // A line lost for lack of memory would leave a hole in the output
        // while the run still reported success, so every allocation failure
        // ends the run instead.
        std::size_t length = 0;
        char* pLine = nullptr;
        const std::int16_t got = sourceLines.next(pLine, length);
        if (got > 0) {
            break;
        }
        if (got < 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        ++lineCount;
        if (lineCount % 10 == 0 && config.programOutput == True) {
            ShowCount(lineCount, lineCount - 10);
        }
        if (config.stripNonAscii != 0) {
            pLine = StripNonPrintables(pLine, config.stripNonAscii, config.quotesToOctal);
            if (pLine == nullptr) {
                return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
            }
            length = std::strlen(pLine);
        }
        const Boolean beganInComment = inBlockComment;
        if (DecodeLine(pLine, length, inBlockComment, pInputQueue, lineCarry, inlineComments,
                       pAsRead) != 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        if (pAsRead != nullptr) {
            commentPlaces.mark(pInputQueue, beganInComment, inBlockComment);
        }
        std::int16_t constructed =
            ConstructLine(currentIndent, pInputQueue, pOutputQueue, config, &conditionals);
        if (constructed == -2) {
            // The lines still held back are dropped unwritten.
            std::fprintf(MessageSink(), "\nLast Line Read %lu",
                         static_cast<unsigned long>(lineCount));
            return Finish(pInputQueue, pOutputQueue, pIndentStack, -2);
        }
        if (constructed != 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        pOutputQueue = OutputToOutFile(pOutFile, pOutputQueue, pIndentStack, spacingState, config,
                                       config.queueBuffer);
        if (pOutputQueue == nullptr) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
    }

    pOutputQueue = OutputToOutFile(pOutFile, pOutputQueue, pIndentStack, spacingState, config, 0);
    if (pOutputQueue == nullptr) {
        return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
    }

    if (config.programOutput == True) {
        ShowCount(lineCount, lineCount / 10 * 10);
    }

    // A full disk or a closed pipe shows only here; success must not be
    // reported for an output that is incomplete.
    if (std::ferror(pOutFile) != 0 || std::fflush(pOutFile) != 0 || !OutputSettled(pOutFile)) {
        std::fprintf(MessageSink(), "%s", kWriteFailure);
        return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
    }
    // A read error looks like the end of the input to the reader, so the
    // text formatted may stop short of the file.
    if (std::ferror(pInFile) != 0) {
        std::fprintf(MessageSink(), "%s", kReadFailure);
        return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
    }
    return Finish(pInputQueue, pOutputQueue, pIndentStack, 0);
}

std::int16_t LoadnRun(int argc, char** argv) {
    Config config;
    char* pInName = nullptr;
    char* pOutName = nullptr;
    std::FILE* pInFile = nullptr;
    std::FILE* pOutFile = nullptr;
    std::int16_t result = 0;
    std::int16_t errorCount = 0;
    bool processed = false;
    ReplaceFile replacement;  // a named output file, until the run has succeeded

    TreeRequest tree;
    const std::int16_t taken = ProcessCommandLine(argc, argv, config, pInName, pOutName, &tree);
    if (taken != 0) {
        return taken == 1 ? 0 : -1;  // 1: --help or --version, shown in full
    }
    if (tree.firstPath != 0) {
        return RunTree(argc, argv, tree, config);
    }

    if (pInName != nullptr) {
        pInFile = OpenForReading(pInName, "rb", true);
    } else {
        pInFile = stdin;
        UseInputBuffer(pInFile);
    }
    if (pOutName != nullptr) {
        // Opening the source itself for writing would empty it before it is
        // read: the text would be lost and the run would pass for a success.
        // A named file is written from a second thread (standard output stays
        // on this one, in order with the messages printed there), and to a
        // temporary file that takes its place only once the run has succeeded.
        pOutFile = IsFileOf(pOutName, pInFile)
                       ? nullptr
                       : OpenBackgroundOutput(OpenReplacement(pOutName, replacement));
    } else {
        pOutFile = stdout;
        config.programOutput = False;
    }
    if (pOutFile != nullptr) {
        UseOutputBuffer(pOutFile);
    }
    // Each stream a run formats through is used by one thread at a time (the
    // background writer's target only by its thread, until it is closed), so
    // the streams need not take their lock for every line read or written.
    stream_buffer::TakeOverLocking(pInFile);
    stream_buffer::TakeOverLocking(pOutFile);
    if (pInFile == nullptr) {
        std::printf("%s %s\n", "Couldn't Open, or Create File", pInName);
        result = -1;
    }
    if (pOutFile == nullptr) {
        std::printf("%s %s\n", "Couldn't Open, or Create File", pOutName);
        result = -1;
    }

    if (pConfig != nullptr && result == 0) {
        std::FILE* pConfigFile = OpenForReading(pConfig, "r", false);
        if (pConfigFile == nullptr) {
            // The run goes on with the command-line settings: the result is
            // replaced by that of the processing below.
            std::printf("\nCouldn't Open Config File %s\n", pConfig);
            std::printf("Read Documents For Configuration Settings");
            result = -1;
        } else {
            errorCount = SetConfig(pConfigFile, config);
            // The file starts from defaults that show the progress; it must
            // never be mixed into formatted text on standard output.
            if (pOutFile == stdout) {
                config.programOutput = False;
            }
            if (errorCount < 0) {
                // The settings are incomplete: nothing is formatted with them.
                std::printf("%s", kMemoryFailure);
                result = -1;
            } else if (config.programOutput == True) {
                std::printf("\n%d Errors In %s Config File.\n\n", errorCount, pConfig);
            }
            if (config.programOutput == True && result == 0) {
                PrintSettingsReport(config);
                if (errorCount > 0 && AskToContinue(pInName)) {
                    errorCount = 0;
                }
            }
            std::fclose(pConfigFile);
        }
    } else if (config.programOutput == True && result == 0) {
        PrintSettingsReport(config);
    }

    if (errorCount == 0 && pInFile != nullptr && pOutFile != nullptr) {
        result = ProcessFile(pInFile, pOutFile, config);
        processed = true;
    }

    if (config.programOutput == True) {
        std::printf("\nCleaning Up Dinner ... ");
    }
    if (pInFile != nullptr) {
        std::fclose(pInFile);
    }
    if (pOutFile != nullptr) {
        // Closing a named file writes what is still buffered, and that can
        // fail too; standard output was already flushed and checked above.
        bool closed = std::fclose(pOutFile) == 0;
        if (!closed && pOutName != nullptr && result == 0) {
            std::printf("%s", kWriteFailure);
            result = -1;
        }
    }
    // Declining the question, or any failure, leaves the named file as it was.
    if (processed && result == 0) {
        if (!replacement.commit()) {
            std::printf("%s", kWriteFailure);
            result = -1;
        }
    } else {
        replacement.discard();
    }
    if (config.programOutput == True) {
        std::printf("Done !");
    }
    return result;
}
