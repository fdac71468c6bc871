/*
 * Runs the formatter for the tests and turns its results into text that can be compared.
 * Formatting happens either in this process, through temporary and memory streams, or in a child
 * program whose standard input is a file, a pipe or a terminal. For a child, the input is opened
 * before the fork, the output is drained to its end, and only then is the child waited for and its
 * error text read. Other helpers describe queues, handle files, or change process-wide state for
 * an object's lifetime, so such objects must end in reverse order of their start.
 */
#include "tests/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formatter/process_file.h"

// There is no default case, so a compiler can warn about a new enumerator without a name here. The
// question mark is for values outside the enumeration.
const char* KindName(DataTypes kind) {
    switch (kind) {
        case CComment:
            return "CComment";
        case CppComment:
            return "CppComment";
        case Code:
            return "Code";
        case OBrace:
            return "OBrace";
        case CBrace:
            return "CBrace";
        case BlankLine:
            return "BlankLine";
    }
    return "?";
}

// The marks around the text make blanks at its ends visible. A Code piece with only attrib set and
// the text "x;" gives: Code attrib «x;».
std::string DescribePiece(const InputStruct& piece, const std::string& text) {
    std::string out = KindName(piece.dataType);
    if (piece.attrib == True) {
        out += " attrib";
    }
    if (piece.opaque == True) {
        out += " opaque";
    }
    if (piece.verbatim == True) {
        out += " verbatim";
    }
    return out + " «" + text + "»";
}

std::string DescribePieces(const QueueList& queue) {
    std::string out;
    for (std::int32_t i = 1; i <= queue.status(); ++i) {
        // Queue positions count from 1. The cast checks nothing, so the queue must hold
        // InputStruct items, and pData must not be null because it becomes a string.
        const auto* pPiece = static_cast<const InputStruct*>(queue.peek(i));
        out += DescribePiece(*pPiece, pPiece->pData) + "\n";
    }
    return out;
}

// Null parts are left out, while indent and filler are printed for every line: a line with code
// alone reads like "indent 4 code «x;» filler 0".
std::string DescribeLines(const QueueList& queue) {
    std::string out;
    for (std::int32_t i = 1; i <= queue.status(); ++i) {
        const auto* pLine = static_cast<const OutputStruct*>(queue.peek(i));
        out += "indent " + std::to_string(pLine->indentSpace);
        if (pLine->pCode != nullptr) {
            out += " code «" + std::string(pLine->pCode) + "»";
        }
        if (pLine->pBrace != nullptr) {
            out += " brace «" + std::string(pLine->pBrace) + "»";
        }
        out += " filler " + std::to_string(pLine->filler);
        if (pLine->pComment != nullptr) {
            out += " comment «" + std::string(pLine->pComment) + "»";
        }
        out += "\n";
    }
    return out;
}

// The caller owns the copy and must release it with delete[]. Null stays null.
char* HeapText(const char* pText) {
    if (pText == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(pText);
    char* pCopy = new char[length + 1];
    std::memcpy(pCopy, pText, length + 1);
    return pCopy;
}

// Copies by size, so zero bytes inside the text survive, whereas the pointer version stops at the
// first one.
char* HeapText(const std::string& text) {
    char* pCopy = new char[text.size() + 1];
    std::memcpy(pCopy, text.data(), text.size());
    pCopy[text.size()] = '\0';
    return pCopy;
}

Config quietConfig() {
    Config config;
    SetCommandLineDefaults(config);
    // Set after the defaults so that they cannot overwrite it.
    config.programOutput = False;
    return config;
}

// If no temporary file can be made, the test fails and *pResult keeps the value the caller gave
// it.
std::string formatText(const Config& config, std::string_view input, std::int16_t* pResult) {
    std::FILE* pIn = std::tmpfile();
    if (pIn == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return {};
    }
    // An empty view may hold a null pointer, which must not reach fwrite.
    if (!input.empty()) {
        std::fwrite(input.data(), 1, input.size(), pIn);
    }
    // A stream needs a repositioning between writing and reading, and the formatter has to start
    // at the first byte.
    std::rewind(pIn);
    char* pBuffer = nullptr;
    std::size_t size = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &size);
    std::int16_t result = ProcessFile(pIn, pOut, config);
    // Closing the memory stream brings pBuffer and size up to date, so it must come before the
    // string is built. The buffer then belongs to this function and is released with free.
    std::fclose(pOut);
    std::fclose(pIn);
    std::string output(pBuffer, size);
    std::free(pBuffer);
    if (pResult != nullptr) {
        *pResult = result;
    }
    return output;
}

// Takes the caller's file and line so that a failure points at the test. A nonzero result fails
// even if the text matches.
void expectFormat(const char* file, int line, const Config& config, std::string_view input,
                  std::string_view expected) {
    std::int16_t result = 0;
    std::string actual = formatText(config, input, &result);
    if (actual != expected || result != 0) {
        ADD_FAILURE_AT(file, line)
            << "result " << result << "\n  input:    " << visible(input)
            << "\n  expected: " << visible(expected) << "\n  actual:   " << visible(actual);
    }
}

std::string visible(std::string_view text) {
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so 0xE9 prints as \xE9 and not as a
    // sign-extended number.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            // Doubled so that a backslash followed by n in the text differs from a real newline.
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

testing::AssertionResult IsBeginningOf(const std::string& whole, const std::string& part) {
    if (whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "not a beginning of the whole output\n  part:  " << visible(part)
           << "\n  whole: " << visible(whole);
}

namespace {
// The descriptor the child reads as standard input, and what the parent does
// with the input: a file holds it whole before the start; a terminal has it
// typed ahead, with the end of input after it; a pipe is written to while the
// output is read, so that neither side waits for the other.
struct InputSide {
    int childEnd = -1;   // becomes descriptor 0 of the child
    int parentEnd = -1;  // the pipe's writing end or the terminal's master; -1 for a file
};

// On failure, the ends opened so far stay in side, and the caller must pass it to CloseInput.
bool OpenInput(StandardInput kind, std::string_view input, InputSide& side) {
    if (kind == StandardInput::File) {
        std::FILE* pIn = std::tmpfile();
        if (pIn == nullptr) {
            return false;
        }
        if (!input.empty()) {
            std::fwrite(input.data(), 1, input.size(), pIn);
        }
        // The bytes must leave the stream's buffer before the child can read them through the
        // descriptor. The duplicate keeps the file open after fclose but shares its offset, which
        // stands behind the input, hence the lseek.
        std::fflush(pIn);
        side.childEnd = dup(fileno(pIn));
        std::fclose(pIn);
        return side.childEnd >= 0 && lseek(side.childEnd, 0, SEEK_SET) == 0;
    }
    if (kind == StandardInput::Pipe) {
        int ends[2];
        if (pipe(ends) != 0) {
            return false;
        }
        side.childEnd = ends[0];
        side.parentEnd = ends[1];
        // A blocking write could wait on a full pipe while the child waits for its output to be
        // read, and neither would go on.
        return fcntl(side.parentEnd, F_SETFL, O_NONBLOCK) == 0;
    }
    // O_NOCTTY keeps the terminal from becoming this process's controlling one. The other side can
    // be opened only after grantpt and unlockpt.
    side.parentEnd = posix_openpt(O_RDWR | O_NOCTTY);
    if (side.parentEnd < 0 || grantpt(side.parentEnd) != 0 || unlockpt(side.parentEnd) != 0) {
        return false;
    }
    const char* pName = ptsname(side.parentEnd);
    side.childEnd = pName == nullptr ? -1 : open(pName, O_RDWR | O_NOCTTY);
    termios settings;
    if (side.childEnd < 0 || tcgetattr(side.childEnd, &settings) != 0) {
        return false;
    }
    // Echo would send the typed text back to the master side, which is not read here. It is turned
    // off before anything is typed.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    if (tcsetattr(side.childEnd, TCSANOW, &settings) != 0) {
        return false;
    }
    std::string typed(input);
    // After an unfinished line the first end character only hands over that line, and the second
    // gives the empty read that means end of input. For "int x;" without a newline, the first
    // delivers six characters.
    typed += static_cast<char>(settings.c_cc[VEOF]);
    typed += static_cast<char>(settings.c_cc[VEOF]);
    return write(side.parentEnd, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
}

// Closed ends become -1, so an end that was closed earlier is skipped and a second call does
// nothing.
void CloseInput(InputSide& side) {
    for (int* pEnd : {&side.childEnd, &side.parentEnd}) {
        if (*pEnd >= 0) {
            close(*pEnd);
            *pEnd = -1;
        }
    }
}

// Reads outFd to its end into output; for a pipe, writes input into inFd at
// the same time as far as the child takes it, then closes inFd.
void Exchange(int outFd, int& inFd, std::string_view input, std::string& output) {
    std::size_t written = 0;
    char buffer[65536];
    for (;;) {
        pollfd waiting[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        const nfds_t count = inFd >= 0 ? 2 : 1;
        // Closing the pipe is what tells the child that its input has ended; empty input gets here
        // on the first pass. The loop restarts because the poll entries still name the closed
        // descriptor.
        if (inFd >= 0 && written == input.size()) {
            close(inFd);
            inFd = -1;
            continue;
        }
        if (poll(waiting, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (count == 2 && (waiting[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = write(inFd, input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            } else if (errno != EAGAIN && errno != EINTR) {
                // Counting the rest as written makes the next pass close the pipe, while the
                // output is still read to its end.
                written = input.size();  // the child stopped reading
            }
        }
        // A hang-up can arrive while output is still waiting, so reading goes on until read
        // returns nothing.
        if ((waiting[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = read(outFd, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
}
}  // namespace

// The status is the child's exit code, or -1 if a signal ended it. It is also 127 when the
// directory cannot be entered or the program cannot be started.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      std::string_view input, const std::string& cwd, StandardInput kind) {
    ProgramRun run;
    InputSide side;
    // Standard error goes to a file, read once the child has ended, so that it
    // cannot fill a pipe nobody reads while the output is collected.
    std::FILE* pErrors = std::tmpfile();
    int outPipe[2] = {-1, -1};
    // The output pipe is opened last, so when a step fails it has no ends to close.
    if (!OpenInput(kind, input, side) || pErrors == nullptr || pipe(outPipe) != 0) {
        ADD_FAILURE() << "cannot set up the standard streams of " << path;
        CloseInput(side);
        if (pErrors != nullptr) {
            std::fclose(pErrors);
        }
        return run;
    }
    std::fflush(nullptr);
    // The fork precedes the ignoring of SIGPIPE below, because an ignored signal stays ignored
    // across execv and the program would inherit that.
    pid_t child = fork();
    if (child == 0) {
        dup2(side.childEnd, 0);
        dup2(outPipe[1], 1);
        dup2(fileno(pErrors), 2);
        close(outPipe[0]);
        close(outPipe[1]);
        // If the child kept the writing end of its own input pipe, it would never see the end of
        // that input.
        if (side.parentEnd >= 0) {
            close(side.parentEnd);
        }
        // The directory changes before execv, so a relative program path is looked up from cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv fails. _exit leaves out the exit handlers and stream flushing that
        // belong to the test process.
        _exit(127);
    }
    // While this process held a writing end, reading the output would never come to an end.
    close(outPipe[1]);
    // A child that ends before it has read the whole input must not end
    // this process with SIGPIPE.
    void (*pSavedHandler)(int) = std::signal(SIGPIPE, SIG_IGN);
    if (kind == StandardInput::Pipe) {
        // With the reading end held only by the child, a write after the child has gone fails
        // instead of filling the pipe.
        close(side.childEnd);
        side.childEnd = -1;
        Exchange(outPipe[0], side.parentEnd, input, run.output);
    } else {
        int none = -1;
        Exchange(outPipe[0], none, {}, run.output);
    }
    close(outPipe[0]);
    int status = 0;
    // Waiting comes after the output is drained, since a child blocked on a full pipe would never
    // end.
    waitpid(child, &status, 0);
    std::signal(SIGPIPE, pSavedHandler);
    // The terminal stays open until the child has ended: closing its master
    // side first would hang it up under a child still reading.
    CloseInput(side);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child wrote through a shared file offset, which now stands at the end of its text.
    std::rewind(pErrors);
    int c;
    while ((c = std::getc(pErrors)) != EOF) {
        run.errors += static_cast<char>(c);
    }
    std::fclose(pErrors);
    if (!run.errors.empty()) {
        std::fwrite(run.errors.data(), 1, run.errors.size(), stderr);
    }
    return run;
}

std::string kemptcppPath() {
    return KEMPTCPP_PATH;
}
std::string crlfixPath() {
    return CRLFIX_PATH;
}

TempDir::TempDir() {
    const char* pBase = std::getenv("TMPDIR");
    std::string pattern = std::string(pBase != nullptr ? pBase : "/tmp") + "/kempt-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    dirPath = name.data();
}

TempDir::~TempDir() {
    std::string command = "rm -rf '" + dirPath + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not remove %s\n", dirPath.c_str());
    }
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    writeFileBytes(file(name), bytes);
}

std::string TempDir::read(const std::string& name) const {
    return readFileBytes(file(name));
}

// True for directories too. Links are followed, so one whose target is gone counts as absent.
bool TempDir::exists(const std::string& name) const {
    struct stat info;
    return stat(file(name).c_str(), &info) == 0;
}

// A missing file fails the test here; fileBytesIfAny suits tests in which absence is a valid
// outcome.
std::string readFileBytes(const std::string& path) {
    std::optional<std::string> bytes = fileBytesIfAny(path);
    if (!bytes) {
        ADD_FAILURE() << "no file to read at " << path;
        return {};
    }
    return *bytes;
}

std::optional<std::string> fileBytesIfAny(const std::string& path) {
    struct stat info;
    std::ifstream in(path, std::ios::binary);
    // Opening a directory as a stream can succeed, so the file type is checked as well. An empty
    // file still gives an empty string, not nullopt.
    if (!in || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> filesIn(const std::string& path) {
    std::vector<std::string> names;
    DIR* pFolder = opendir(path.c_str());
    if (pFolder == nullptr) {
        ADD_FAILURE() << "cannot list " << path;
        return names;
    }
    while (dirent* pEntry = readdir(pFolder)) {
        std::string name = pEntry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(pFolder);
    // readdir promises no order, so sorting makes the list comparable. It also holds the names of
    // subdirectories.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

StandardOutputTo::StandardOutputTo(const std::string& path) {
    // Text buffered so far belongs to the old destination and must go out before descriptor 1
    // changes.
    std::fflush(stdout);
    savedOutput = dup(1);
    // Without O_CREAT or O_TRUNC the target must exist already, and it is not emptied.
    const int redirected = open(path.c_str(), O_WRONLY);
    if (savedOutput < 0 || redirected < 0) {
        ADD_FAILURE() << "cannot send standard output to " << path;
        return;
    }
    dup2(redirected, 1);
    close(redirected);
}

StandardOutputTo::~StandardOutputTo() {
    if (savedOutput >= 0) {
        // Flushed before the switch back, or text still buffered would miss the file.
        std::fflush(stdout);
        dup2(savedOutput, 1);
        close(savedOutput);
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without privileges.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    // With the signal ignored, a write past the limit fails with an error instead of ending the
    // process.
    pSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    // The limit is lifted first, so the signal stays ignored for as long as the limit holds.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, pSavedHandler);
}
