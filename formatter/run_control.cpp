#include "formatter/run_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "common/message_sink.h"
#include "common/stream_buffer.h"
#include "formatter/process_file.h"
#include "formatter/tree/tree_run.h"
#include "formatter/write/background_writer.h"
#include "formatter/write/replace_file.h"
#include "settings/command_line.h"
#include "settings/config_file.h"
#include "settings/project_settings.h"
#include "settings/styles.h"

namespace {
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
// default, so that a run without them reports exactly the classic lines; with
// the style read from the file, every setting it reads is shown too.
void PrintLayoutSettings(const Config& config) {
    const bool read = config.style == kStyleAuto;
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
        bool readByStyle;  // one of the settings -st auto reads
    };
    const SwitchLine switches[] = {
        {"Indent Comments                    : ", config.indentComments, defaults.indentComments,
         false},
        {"Keep Comment Gap                   : ", config.keepCommentGap, defaults.keepCommentGap,
         false},
        {"Keep Inline Comments               : ", config.keepInlineComments,
         defaults.keepInlineComments, false},
        {"Indent Namespaces                  : ", config.indentNamespaces,
         defaults.indentNamespaces, true},
        {"Indent Case Labels                 : ", config.indentCaseLabels,
         defaults.indentCaseLabels, true},
        {"Directives At Column 0             : ", config.directivesAtColumn0,
         defaults.directivesAtColumn0, true},
        {"Keep Continuation                  : ", config.keepContinuation,
         defaults.keepContinuation, false},
        {"Cuddle Braces                      : ", config.cuddleBraces, defaults.cuddleBraces,
         false},
        {"Balance Conditionals               : ", config.balanceConditionals,
         defaults.balanceConditionals, false},
        {"Function Brace On New Line         : ", config.functionBraceOnNewLine,
         defaults.functionBraceOnNewLine, true},
        {"Goto Labels At Column 0            : ", config.gotoLabelsAtColumn0,
         defaults.gotoLabelsAtColumn0, true},
    };
    for (const SwitchLine& line : switches) {
        if (line.value != line.byDefault || (read && line.readByStyle)) {
            std::printf("%s%s\n", line.pLabel, YesNo(line.value));
        }
    }
    if (config.accessLabelIndent != defaults.accessLabelIndent || read) {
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

// The settings that apply to the file pPath, into config (which holds the
// command line's): from its project file in projects, unless the command
// line named a configuration file (which wins) or said -np. Sets pFrom to the
// name of the file they came from, or null for the command line; it points
// into argv or into projects. False, with the messages printed through
// MessageSink, when that file cannot be read, has errors, or memory ran out.
bool SettingsForFile(ProjectSettings& projects, const ProjectRequest& project, const char* pPath,
                     Config& config, const char*& pFrom) {
    pFrom = nullptr;
    if (pConfig != nullptr) {
        pFrom = pConfig;
        const ConfigFileRead read = ReadConfigFile(pConfig, pConfig, config);
        if (read == ConfigFileRead::NoMemory) {
            std::fprintf(MessageSink(), "%s", kMemoryFailure);
        }
        return read == ConfigFileRead::Read;
    }
    if (project.noProject == True) {
        return true;
    }
    const Config* pSettings = nullptr;
    switch (projects.settingsFor(pPath, pSettings, pFrom)) {
        case ProjectSettings::CommandLine:
            return true;
        case ProjectSettings::Project:
            config = *pSettings;
            return true;
        case ProjectSettings::Unusable:
            return false;
        case ProjectSettings::NoMemory:
            break;
    }
    std::fprintf(MessageSink(), "%s", kMemoryFailure);
    return false;
}

std::FILE* OpenForReading(const char* pInName, const char* pMode, bool formatInput);

// -sc: the settings that apply to pPath on standard output, one line each
// as the settings report shows them, after the line that names where they
// came from. Errors go to standard error.
std::int16_t ShowSettings(int argc, char** argv, const ProjectRequest& project, Config config) {
    SetMessageSink(stderr);
    ProjectSettings projects(config, argc, argv);
    const char* pFrom = nullptr;
    const bool known = SettingsForFile(projects, project, project.pShowFor, config, pFrom);
    SetMessageSink(nullptr);
    if (!known) {
        return -1;
    }
    // The style read from the file is read from it here; a file that does
    // not open (it need not exist) shows what a file without evidence gets.
    if (config.style == kStyleAuto) {
        std::FILE* pFile = OpenForReading(project.pShowFor, "rb", false);
        if (pFile != nullptr) {
            SourceLines sourceLines(pFile);
            const std::int16_t read = ReadStyleAhead(sourceLines, config);
            std::fclose(pFile);
            if (read != 0) {
                std::fprintf(stderr, "%s", kMemoryFailure);
                return -1;
            }
        }
    }
    std::printf("Settings From                      : %s\n",
                pFrom != nullptr ? pFrom : "command line");
    PrintSettingsReport(config);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : -1;
}

// Whether the question after configuration errors can be answered: only at a
// terminal, and only when the text is not read from there as well. An answer
// read from a pipe or a file would be taken from the text itself (its first
// byte lost from the output, a leading y taken for yes), and nobody may be
// there to answer at all.
bool SomeoneCanAnswer(std::FILE* pInFile) {
    return isatty(STDIN_FILENO) != 0 && pInFile != nullptr && pInFile != stdin &&
           isatty(fileno(pInFile)) == 0;
}

// True for Y or y, False for N or n; any other character is skipped. The end
// of standard input counts as no, since no answer can come any more. The
// question goes to pMessages; on standard error it ends with a line end, as
// every message there does.
bool AskToContinue(const char* pInName, std::FILE* pMessages) {
    std::fprintf(pMessages, "\nDo You Wish To Continue To Process %s File [Y/N] ?%s",
                 pInName != nullptr ? pInName : "(null)", pMessages == stderr ? "\n" : "");
    std::fflush(pMessages);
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

// The settings report; with the style read from the file, the settings read
// from the input's window, which stays held for formatting. A terminal is not
// read ahead, as the report and the question must show before anyone types:
// there the report shows the style's base, and the file is read as it is
// formatted. False, with nothing printed, when memory ran out.
bool ReportSettings(SourceLines& sourceLines, std::FILE* pInFile, Config& config) {
    if (config.style == kStyleAuto && pInFile != nullptr && isatty(fileno(pInFile)) == 0 &&
        ReadStyleAhead(sourceLines, config) != 0) {
        return false;
    }
    PrintSettingsReport(config);
    return true;
}

}  // namespace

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
    ProjectRequest project;
    LineRanges lineRanges;  // -ln: the input lines the run may change
    const std::int16_t taken =
        ProcessCommandLine(argc, argv, config, pInName, pOutName, &tree, &project, &lineRanges);
    if (taken != 0) {
        return taken == 1 ? 0 : -1;  // 1: --help or --version, shown in full
    }
    const LineRanges* const pLineRanges = lineRanges.empty() ? nullptr : &lineRanges;
    if (tree.firstPath != 0) {
        tree.pLineRanges = pLineRanges;
        return RunTree(argc, argv, tree, project, config);
    }
    if (project.pShowFor != nullptr) {
        return ShowSettings(argc, argv, project, config);
    }
    // Standard input formatted as the file -af names takes that file's
    // project file, found and read before anything is opened: one that
    // cannot be read or has errors ends the run with its messages on
    // standard error, and nothing is written. A configuration file named on
    // the command line is read below, as without -af.
    if (project.pAsFile != nullptr && pConfig == nullptr) {
        SetMessageSink(stderr);
        ProjectSettings projects(config, argc, argv);
        const char* pFrom = nullptr;
        const bool known = SettingsForFile(projects, project, project.pAsFile, config, pFrom);
        SetMessageSink(nullptr);
        if (!known) {
            return -1;
        }
    }

    // The text stream carries the text alone: when the formatted text goes to
    // standard output, every message of the run goes to standard error, each
    // on a line of its own, and an editor that pipes its buffer through the
    // program takes back only text.
    const bool textToStandardOutput = pOutName == nullptr;
    std::FILE* const pMessages = textToStandardOutput ? stderr : stdout;
    if (textToStandardOutput) {
        SetMessageSink(stderr);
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
        std::fprintf(pMessages, "%s %s\n", "Couldn't Open, or Create File", pInName);
        result = -1;
    }
    if (pOutFile == nullptr) {
        std::fprintf(pMessages, "%s %s\n", "Couldn't Open, or Create File", pOutName);
        result = -1;
    }

    // The lines of the input; with the style read from the file, its window is
    // read ahead for the settings report, and formatting goes on from there.
    SourceLines sourceLines(pInFile);

    // Set when the run must end without formatting although the error count
    // is 0: the text on standard output would otherwise be formatted with
    // other settings than those asked for and pass for the result wanted.
    bool settingsMissing = false;
    if (pConfig != nullptr && result == 0) {
        std::FILE* pConfigFile = OpenForReading(pConfig, "r", false);
        if (pConfigFile == nullptr) {
            // With a named output file the run goes on with the command-line
            // settings, as the message says: the result is replaced by that
            // of the processing below.
            std::fprintf(pMessages, "\nCouldn't Open Config File %s\n", pConfig);
            std::fprintf(pMessages, "Read Documents For Configuration Settings%s",
                         textToStandardOutput ? "\n" : "");
            result = -1;
            settingsMissing = textToStandardOutput;
        } else {
            errorCount = SetConfig(pConfigFile, config);
            // The file starts from defaults that show the progress; it must
            // never be mixed into formatted text on standard output.
            if (pOutFile == stdout) {
                config.programOutput = False;
            }
            if (errorCount < 0) {
                // The settings are incomplete: nothing is formatted with them.
                std::fprintf(pMessages, "%s", kMemoryFailure);
                result = -1;
            } else if (config.programOutput == True) {
                std::printf("\n%d Errors In %s Config File.\n\n", errorCount, pConfig);
            }
            if (config.programOutput == True && result == 0 &&
                !ReportSettings(sourceLines, pInFile, config)) {
                std::fprintf(pMessages, "%s", kMemoryFailure);
                result = -1;
                settingsMissing = true;
            }
            // The question goes with the dialogue of a named output file, and
            // with standard error when the text goes to standard output.
            const bool asked = errorCount > 0 && result == 0 && SomeoneCanAnswer(pInFile) &&
                               (config.programOutput == True || textToStandardOutput);
            if (asked && AskToContinue(pInName, pMessages)) {
                errorCount = 0;
            } else if (errorCount > 0 && (!asked || textToStandardOutput)) {
                // Nothing is formatted, and the status says so: nobody could
                // answer, or the answer no left standard output without text.
                // Declined for a named file, the file stays as it was.
                result = -1;
            }
            std::fclose(pConfigFile);
        }
    } else if (config.programOutput == True && result == 0 &&
               !ReportSettings(sourceLines, pInFile, config)) {
        std::fprintf(pMessages, "%s", kMemoryFailure);
        result = -1;
        settingsMissing = true;
    }

    if (errorCount == 0 && !settingsMissing && pInFile != nullptr && pOutFile != nullptr) {
        // Set once every setting is read: a configuration file starts from
        // the layout defaults, which hold no ranges.
        config.pLineRanges = pLineRanges;
        result = ProcessFile(sourceLines, pInFile, pOutFile, config);
        processed = true;
        if (result == -2 && textToStandardOutput) {
            // The message of a line that cannot be laid out ends without a
            // line end on the console; on standard error it gets one.
            std::fputc('\n', stderr);
        }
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
    SetMessageSink(nullptr);
    return result;
}
