#include "formatter/tree/git_ranges.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/copy_text.h"
#include "common/folder_paths.h"

extern char** environ;

namespace {

bool StartsWith(const char* pText, std::size_t length, const char* pStart) {
    const std::size_t startLength = std::strlen(pStart);
    return length >= startLength && std::memcmp(pText, pStart, startLength) == 0;
}

// Reads the decimal number at pText (before pEnd); false without a digit.
// Numbers too large for a line number stop growing at a bound past it.
bool ReadNumber(const char*& pText, const char* pEnd, std::uint64_t& value) {
    value = 0;
    const char* pStart = pText;
    for (; pText < pEnd && *pText >= '0' && *pText <= '9'; ++pText) {
        if (value < (std::uint64_t{1} << 40)) {
            value = value * 10 + static_cast<std::uint64_t>(*pText - '0');
        }
    }
    return pText != pStart;
}

// "N" or "N,M" at pText; M is 1 when it is left out, as git leaves it out.
bool ReadSpan(const char*& pText, const char* pEnd, std::uint64_t& start, std::uint64_t& count) {
    if (!ReadNumber(pText, pEnd, start)) {
        return false;
    }
    count = 1;
    if (pText < pEnd && *pText == ',') {
        ++pText;
        return ReadNumber(pText, pEnd, count);
    }
    return true;
}

std::uint32_t LineNumber(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

long UnquoteGitName(char* pName, std::size_t length) {
    if (length < 2 || pName[0] != '"') {
        return -1;
    }
    std::size_t from = 1;
    std::size_t to = 0;
    for (;;) {
        if (from >= length) {
            return -1;  // no closing quote
        }
        char byte = pName[from++];
        if (byte == '"') {
            break;
        }
        if (byte == '\\') {
            if (from >= length) {
                return -1;
            }
            const char escape = pName[from++];
            switch (escape) {
                case 'a':
                    byte = '\a';
                    break;
                case 'b':
                    byte = '\b';
                    break;
                case 't':
                    byte = '\t';
                    break;
                case 'n':
                    byte = '\n';
                    break;
                case 'v':
                    byte = '\v';
                    break;
                case 'f':
                    byte = '\f';
                    break;
                case 'r':
                    byte = '\r';
                    break;
                case '"':
                    byte = '"';
                    break;
                case '\\':
                    byte = '\\';
                    break;
                default: {
                    // Three octal digits, the first at most 3.
                    if (escape < '0' || escape > '3' || from + 2 > length) {
                        return -1;
                    }
                    unsigned value = static_cast<unsigned>(escape - '0');
                    for (int digit = 0; digit < 2; ++digit) {
                        const char next = pName[from++];
                        if (next < '0' || next > '7') {
                            return -1;
                        }
                        value = value * 8 + static_cast<unsigned>(next - '0');
                    }
                    byte = static_cast<char>(value);
                    break;
                }
            }
        }
        pName[to++] = byte;
    }
    // After the closing quote git writes nothing, or the tab that ends a name
    // holding a blank.
    if (from < length && pName[from] != '\t') {
        return -1;
    }
    return static_cast<long>(to);
}

bool DiffRangeReader::take(const char* pBytes, std::size_t length) {
    while (length > 0) {
        const char* pEnd = static_cast<const char*>(std::memchr(pBytes, '\n', length));
        const std::size_t part = pEnd != nullptr ? static_cast<std::size_t>(pEnd - pBytes) : length;
        const std::size_t room = kMostLine - length_;
        const std::size_t kept = part < room ? part : room;
        std::memcpy(line_ + length_, pBytes, kept);
        length_ += kept;
        longLine_ = longLine_ || kept < part;
        lineStarted_ = lineStarted_ || part > 0;
        if (pEnd == nullptr) {
            return true;
        }
        const bool read = line();
        length_ = 0;
        longLine_ = false;
        lineStarted_ = false;
        if (!read) {
            return false;
        }
        pBytes = pEnd + 1;
        length -= part + 1;
    }
    return true;
}

bool DiffRangeReader::finish() {
    bool read = true;
    if (lineStarted_) {
        read = line();
    }
    length_ = 0;
    longLine_ = false;
    lineStarted_ = false;
    pFile_ = nullptr;
    newFile_ = false;
    removedLeft_ = 0;
    addedLeft_ = 0;
    return read;
}

bool DiffRangeReader::line() {
    const char first = length_ > 0 ? line_[0] : '\0';
    if (removedLeft_ > 0 || addedLeft_ > 0) {
        if (first == '-' && removedLeft_ > 0) {
            --removedLeft_;
            return true;
        }
        if (first == '+' && addedLeft_ > 0) {
            --addedLeft_;
            return true;
        }
        if (first == '\\') {
            return true;  // "\ No newline at end of file"
        }
        // Not a line of the hunk, which git's counts said was still open:
        // the hunk ends here and the line is read as what it is.
        removedLeft_ = 0;
        addedLeft_ = 0;
    }
    if (StartsWith(line_, length_, "diff --git ")) {
        pFile_ = nullptr;
        newFile_ = false;
    } else if (StartsWith(line_, length_, "new file mode ")) {
        newFile_ = true;
    } else if (StartsWith(line_, length_, "+++ ")) {
        fileName();
    } else if (StartsWith(line_, length_, "@@ -")) {
        return hunkHeader();
    }
    return true;
}

void DiffRangeReader::fileName() {
    pFile_ = nullptr;
    if (longLine_) {
        return;  // no name git writes
    }
    char* pName = line_ + 4;
    std::size_t length = length_ - 4;
    if (length > 0 && pName[0] == '"') {
        const long unquoted = UnquoteGitName(pName, length);
        if (unquoted < 0) {
            return;
        }
        length = static_cast<std::size_t>(unquoted);
    } else {
        // An unquoted name holds no tab: git quotes one. After a name that
        // holds a blank it writes a tab.
        const char* pTab = static_cast<const char*>(std::memchr(pName, '\t', length));
        if (pTab != nullptr) {
            length = static_cast<std::size_t>(pTab - pName);
        }
    }
    // "/dev/null" names no file: the file was removed.
    if (length < 3 || pName[0] != 'b' || pName[1] != '/') {
        return;
    }
    pFile_ = files_.find(pName + 2, length - 2);
    if (pFile_ != nullptr) {
        pFile_->ranges.clear();
        pFile_->change = newFile_ ? GitChange::WholeFile : GitChange::Unchanged;
    }
}

bool DiffRangeReader::hunkHeader() {
    const char* pText = line_ + 4;
    const char* const pEnd = line_ + length_;
    std::uint64_t oldStart = 0;
    std::uint64_t oldCount = 0;
    std::uint64_t newStart = 0;
    std::uint64_t newCount = 0;
    if (!ReadSpan(pText, pEnd, oldStart, oldCount) || pEnd - pText < 2 || pText[0] != ' ' ||
        pText[1] != '+') {
        return true;
    }
    pText += 2;
    if (!ReadSpan(pText, pEnd, newStart, newCount) || pEnd - pText < 3 ||
        std::memcmp(pText, " @@", 3) != 0) {
        return true;
    }
    removedLeft_ = oldCount;
    addedLeft_ = newCount;
    if (pFile_ == nullptr || pFile_->change == GitChange::WholeFile) {
        return true;
    }
    // A removal alone changes no line, but the line that now follows the
    // removed ones may be laid out otherwise (a brace or a keyword line
    // gone): that line is taken.
    const std::uint64_t first = newCount == 0 ? newStart + 1 : newStart;
    const std::uint64_t last = newCount == 0 ? newStart + 1 : newStart + newCount - 1;
    if (first == 0) {
        return true;
    }
    if (!pFile_->ranges.add(LineNumber(first), LineNumber(last))) {
        return false;
    }
    pFile_->change = GitChange::Lines;
    return true;
}

namespace {

// Where the standard output of a git process goes.
class GitOutput {
  public:
    virtual ~GitOutput() = default;
    // False when memory ran out: the rest of the output is read and dropped.
    virtual bool take(const char* pBytes, std::size_t length) = 0;
};

// One git process: started with its arguments as a list, its standard input
// empty, its standard output handed to an output as it comes, the start of
// its standard error kept. Both pipes are read as they fill, so that neither
// can stop git.
class GitCall {
  public:
    GitCall() = default;
    GitCall(const GitCall&) = delete;
    GitCall& operator=(const GitCall&) = delete;
    ~GitCall() {
        closePipes();
        if (running) {
            wait();
        }
    }

    // Starts git with ppArguments (null-ended, "git" first) in the
    // environment ppEnvironment; its output goes to pOutput (dropped when
    // null). False, with startError set, when it could not be started.
    bool start(const char* const* ppArguments, char* const* ppEnvironment, GitOutput* pOutput) {
        pTaker = pOutput;
        int outPipe[2];
        int errorPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0) {
            startError = errno;
            return false;
        }
        if (pipe2(errorPipe, O_CLOEXEC) != 0) {
            startError = errno;
            close(outPipe[0]);
            close(outPipe[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        int started = posix_spawn_file_actions_init(&actions);
        if (started == 0) {
            started = posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
            if (started == 0) {
                started = posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
            }
            if (started == 0) {
                started = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                                           O_RDONLY, 0);
            }
            if (started == 0) {
                started = posix_spawnp(&child, "git", &actions, nullptr,
                                       const_cast<char* const*>(ppArguments), ppEnvironment);
            }
            posix_spawn_file_actions_destroy(&actions);
        }
        close(outPipe[1]);
        close(errorPipe[1]);
        if (started != 0) {
            startError = started;
            close(outPipe[0]);
            close(errorPipe[0]);
            return false;
        }
        running = true;
        pipes[0] = outPipe[0];
        pipes[1] = errorPipe[0];
        return true;
    }

    bool open() const { return pipes[0] >= 0 || pipes[1] >= 0; }
    int pipe(int which) const { return pipes[which]; }

    // Reads what pipe which holds; closes it at its end.
    void read(int which, char* pBuffer, std::size_t size) {
        const ssize_t got = ::read(pipes[which], pBuffer, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (got <= 0) {
            close(pipes[which]);
            pipes[which] = -1;
            return;
        }
        const std::size_t length = static_cast<std::size_t>(got);
        if (which == 0) {
            if (pTaker != nullptr && !noMemory && !pTaker->take(pBuffer, length)) {
                noMemory = true;
            }
            return;
        }
        const std::size_t room = kMostErrors - errorLength;
        const std::size_t kept = length < room ? length : room;
        std::memcpy(errors + errorLength, pBuffer, kept);
        errorLength += kept;
    }

    void closePipes() {
        for (int& pipe : pipes) {
            if (pipe >= 0) {
                close(pipe);
                pipe = -1;
            }
        }
    }

    // Waits for git to end; status is then its exit status, -1 when a
    // signal ended it.
    void wait() {
        int waited = 0;
        while (waitpid(child, &waited, 0) < 0) {
            if (errno != EINTR) {
                running = false;
                return;
            }
        }
        running = false;
        status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    }

    static constexpr std::size_t kMostErrors = 4096;
    int startError = 0;  // errno when git could not be started
    int status = -1;
    bool noMemory = false;  // the output ran out of memory
    char errors[kMostErrors];
    std::size_t errorLength = 0;

  private:
    GitOutput* pTaker = nullptr;
    pid_t child = 0;
    bool running = false;
    int pipes[2] = {-1, -1};  // standard output, standard error
};

// Reads the pipes of the count calls (started) together until all are
// closed, then waits for each.
void RunTogether(GitCall* pCalls, int count) {
    constexpr int kMostCalls = 2;
    pollfd watched[2 * kMostCalls];
    char buffer[16384];
    for (;;) {
        int watchedCount = 0;
        for (int call = 0; call < count && call < kMostCalls; ++call) {
            for (int which = 0; which < 2; ++which) {
                if (pCalls[call].pipe(which) >= 0) {
                    watched[watchedCount++] = {pCalls[call].pipe(which), POLLIN, 0};
                }
            }
        }
        if (watchedCount == 0) {
            break;
        }
        if (poll(watched, static_cast<nfds_t>(watchedCount), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            for (int call = 0; call < count; ++call) {
                pCalls[call].closePipes();
            }
            break;
        }
        for (int index = 0; index < watchedCount; ++index) {
            if (watched[index].revents == 0) {
                continue;
            }
            for (int call = 0; call < count && call < kMostCalls; ++call) {
                for (int which = 0; which < 2; ++which) {
                    if (pCalls[call].pipe(which) == watched[index].fd) {
                        pCalls[call].read(which, buffer, sizeof buffer);
                    }
                }
            }
        }
    }
    for (int call = 0; call < count; ++call) {
        pCalls[call].wait();
    }
}

// The environment git runs in: this process's, without the GIT_ variables
// that would point it at another repository, index or configuration, or
// change its output (GIT_DIR, GIT_WORK_TREE, GIT_CONFIG_PARAMETERS,
// GIT_EXTERNAL_DIFF, GIT_DIFF_OPTS, ...); only GIT_EXEC_PATH, where git
// finds its own programs, is kept. The system-wide configuration is not
// read, paths are literal, git asks nothing and takes no optional lock (so
// a git command the user runs meanwhile finds the index free).
class GitEnvironment {
  public:
    GitEnvironment() = default;
    GitEnvironment(const GitEnvironment&) = delete;
    GitEnvironment& operator=(const GitEnvironment&) = delete;
    ~GitEnvironment() { delete[] ppVariables; }

    bool make() {
        static char noSystem[] = "GIT_CONFIG_NOSYSTEM=1";
        static char literal[] = "GIT_LITERAL_PATHSPECS=1";
        static char noPrompt[] = "GIT_TERMINAL_PROMPT=0";
        static char noLocks[] = "GIT_OPTIONAL_LOCKS=0";
        char* const added[] = {noSystem, literal, noPrompt, noLocks};
        std::size_t count = 0;
        while (environ != nullptr && environ[count] != nullptr) {
            ++count;
        }
        const std::size_t addedCount = sizeof added / sizeof added[0];
        ppVariables = new (std::nothrow) char*[count + addedCount + 1];
        if (ppVariables == nullptr) {
            return false;
        }
        std::size_t used = 0;
        for (std::size_t index = 0; index < count; ++index) {
            const char* pVariable = environ[index];
            if (std::strncmp(pVariable, "GIT_", 4) != 0 ||
                std::strncmp(pVariable, "GIT_EXEC_PATH=", 14) == 0) {
                ppVariables[used++] = environ[index];
            }
        }
        for (char* pAdded : added) {
            ppVariables[used++] = pAdded;
        }
        ppVariables[used] = nullptr;
        return true;
    }
    char* const* get() const { return ppVariables; }

  private:
    char** ppVariables = nullptr;
};

// A null-ended argument list that grows.
class Arguments {
  public:
    Arguments() = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() { delete[] ppList; }

    bool add(const char* pArgument) {
        if (used + 2 > capacity) {
            const std::size_t grown = capacity == 0 ? 64 : capacity * 2;
            const char** ppBigger = new (std::nothrow) const char*[grown];
            if (ppBigger == nullptr) {
                return false;
            }
            if (used > 0) {
                std::memcpy(ppBigger, ppList, used * sizeof(const char*));
            }
            delete[] ppList;
            ppList = ppBigger;
            capacity = grown;
        }
        ppList[used++] = pArgument;
        ppList[used] = nullptr;
        return true;
    }
    bool add(std::initializer_list<const char*> arguments) {
        for (const char* pArgument : arguments) {
            if (!add(pArgument)) {
                return false;
            }
        }
        return true;
    }
    bool add(const char* const* ppArguments, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            if (!add(ppArguments[index])) {
                return false;
            }
        }
        return true;
    }
    std::size_t count() const { return used; }
    void cutTo(std::size_t count) {
        used = count;
        if (ppList != nullptr) {
            ppList[used] = nullptr;
        }
    }
    const char* const* get() const { return ppList; }

  private:
    const char** ppList = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
};

// A list of texts that grows: the paths a call names, each a pointer into
// texts that live longer than the list.
class TextList {
  public:
    TextList() = default;
    TextList(const TextList&) = delete;
    TextList& operator=(const TextList&) = delete;
    ~TextList() { delete[] ppTexts; }

    bool add(const char* pText) {
        if (used == capacity) {
            const std::size_t grown = capacity == 0 ? 64 : capacity * 2;
            const char** ppBigger = new (std::nothrow) const char*[grown];
            if (ppBigger == nullptr) {
                return false;
            }
            if (used > 0) {
                std::memcpy(ppBigger, ppTexts, used * sizeof(const char*));
            }
            delete[] ppTexts;
            ppTexts = ppBigger;
            capacity = grown;
        }
        ppTexts[used++] = pText;
        return true;
    }
    void clear() { used = 0; }
    std::size_t count() const { return used; }
    const char* at(std::size_t index) const { return ppTexts[index]; }

  private:
    const char** ppTexts = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
};

// The settings given to every git call, on top of the user's and the
// repository's, so that none of them changes what is read: file names
// quoted only for the bytes git must escape, no colour, the a/ and b/
// prefixes, names from the top of the repository, hunks never merged over
// unchanged lines, and no file-system monitor program run. Each goes after
// a "-c".
const char* const kSettings[] = {
    "core.quotePath=false",      "color.ui=never",
    "color.diff=never",          "diff.noprefix=false",
    "diff.mnemonicPrefix=false", "diff.relative=false",
    "diff.interHunkContext=0",   "core.fsmonitor=false",
};

// The start of every git call: the program, the repository's top, no pager,
// paths taken literally, and the settings.
bool StartGitCall(Arguments& arguments, const char* pTop) {
    if (!arguments.add({"git", "-C", pTop, "--no-pager", "--literal-pathspecs"})) {
        return false;
    }
    for (const char* pSetting : kSettings) {
        if (!arguments.add({"-c", pSetting})) {
            return false;
        }
    }
    return true;
}

// The diff whose hunks give the ranges: no colour, no external diff or text
// conversion (a file git would call binary is read as text too), renames
// followed, no context lines, one fixed algorithm. The commit follows.
const char* const kDiffCommand[] = {
    "diff",
    "--no-color",
    "--no-ext-diff",
    "--no-textconv",
    "--src-prefix=a/",
    "--dst-prefix=b/",
    "-M",
    "-U0",
    "--inter-hunk-context=0",
    "--text",
    "--diff-algorithm=myers",
    "--indent-heuristic",
};
constexpr std::size_t kDiffCount = sizeof kDiffCommand / sizeof kDiffCommand[0];

// The files of the index: those git tracks.
const char* const kTrackedCommand[] = {"ls-files", "-z", "--cached"};

// The paths on one command line, in bytes: far below what any system takes
// (Linux takes 2 MB in all and 128 kB in one argument).
constexpr std::size_t kMostPathBytes = 256 * 1024;

// Names separated by NUL bytes (the -z output of git), handed on one by one.
class NulNames : public GitOutput {
  public:
    virtual bool name(const char* pName, std::size_t length) = 0;

    bool take(const char* pBytes, std::size_t length) override {
        while (length > 0) {
            const char* pEnd = static_cast<const char*>(std::memchr(pBytes, '\0', length));
            const std::size_t part =
                pEnd != nullptr ? static_cast<std::size_t>(pEnd - pBytes) : length;
            const std::size_t room = sizeof held - held_;
            const std::size_t kept = part < room ? part : room;
            std::memcpy(held + held_, pBytes, kept);
            held_ += kept;
            tooLong = tooLong || kept < part;
            if (pEnd == nullptr) {
                return true;
            }
            // A name longer than any path is no file of the run.
            const bool taken = tooLong || name(held, held_);
            held_ = 0;
            tooLong = false;
            if (!taken) {
                return false;
            }
            pBytes = pEnd + 1;
            length -= part + 1;
        }
        return true;
    }

  private:
    char held[PATH_MAX + 1];
    std::size_t held_ = 0;
    bool tooLong = false;
};

// The names of the files removed since the commit, kept in one text.
class RemovedNames : public NulNames {
  public:
    RemovedNames() = default;
    RemovedNames(const RemovedNames&) = delete;
    RemovedNames& operator=(const RemovedNames&) = delete;
    ~RemovedNames() { delete[] pText; }

    bool name(const char* pName, std::size_t length) override {
        if (used + length + 1 > capacity) {
            std::size_t grown = capacity == 0 ? 4096 : capacity * 2;
            while (grown < used + length + 1) {
                grown *= 2;
            }
            char* pBigger = new (std::nothrow) char[grown];
            if (pBigger == nullptr) {
                return false;
            }
            if (used > 0) {
                std::memcpy(pBigger, pText, used);
            }
            delete[] pText;
            pText = pBigger;
            capacity = grown;
        }
        std::memcpy(pText + used, pName, length);
        used += length;
        pText[used++] = '\0';
        ++count;
        return true;
    }

    char* pText = nullptr;  // new[]
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t count = 0;
};

// Feeds a diff to a DiffRangeReader.
class DiffOutput : public GitOutput {
  public:
    explicit DiffOutput(DiffRangeReader& diffReader) : reader(diffReader) {}
    bool take(const char* pBytes, std::size_t length) override {
        return reader.take(pBytes, length);
    }

  private:
    DiffRangeReader& reader;
};

// The files of one repository: their paths from its top, sorted, each with
// the index of its change.
struct Repository {
    char* pTop = nullptr;             // new[]: resolved
    std::size_t* pMembers = nullptr;  // new[]: indices into the run's files
    std::size_t count = 0;
    std::size_t capacity = 0;

    bool add(std::size_t member) {
        if (count == capacity) {
            const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
            std::size_t* pBigger = new (std::nothrow) std::size_t[grown];
            if (pBigger == nullptr) {
                return false;
            }
            if (count > 0) {
                std::memcpy(pBigger, pMembers, count * sizeof(std::size_t));
            }
            delete[] pMembers;
            pMembers = pBigger;
            capacity = grown;
        }
        pMembers[count++] = member;
        return true;
    }
};

// The top of the repository that holds the resolved folder pFolder: the
// nearest folder at or above it with a ".git" entry, new[]; null when there
// is none, or when memory ran out, which sets noMemory.
char* RepositoryTop(const char* pFolder, bool& noMemory) {
    std::size_t length = std::strlen(pFolder);
    char* pTried = new (std::nothrow) char[length + sizeof "/.git"];
    if (pTried == nullptr) {
        noMemory = true;
        return nullptr;
    }
    std::memcpy(pTried, pFolder, length);
    for (;;) {
        const std::size_t slash = length == 1 ? 0 : length;  // the root keeps its one "/"
        std::memcpy(pTried + slash, "/.git", sizeof "/.git");
        struct stat info;
        if (lstat(pTried, &info) == 0) {
            char* pTop = CopyOf(pFolder, length);
            noMemory = pTop == nullptr;
            delete[] pTried;
            return pTop;
        }
        if (length <= 1) {
            delete[] pTried;
            return nullptr;
        }
        while (length > 1 && pFolder[length - 1] != '/') {
            --length;
        }
        length = length > 1 ? length - 1 : 1;
    }
}

// The length of the folder part of pPath ("" for a name at the top).
std::size_t FolderLength(const char* pPath) {
    const char* pSlash = std::strrchr(pPath, '/');
    return pSlash != nullptr ? static_cast<std::size_t>(pSlash - pPath) : 0;
}

// Whether the folder pInner (innerLength bytes) is pOuter (outerLength
// bytes) or lies below it; every folder lies below the top ("", 0).
bool FolderWithin(const char* pInner, std::size_t innerLength, const char* pOuter,
                  std::size_t outerLength) {
    if (outerLength == 0) {
        return true;
    }
    return innerLength >= outerLength && std::memcmp(pInner, pOuter, outerLength) == 0 &&
           (innerLength == outerLength || pInner[outerLength] == '/');
}

// Everything FindGitRanges holds, released at its end.
class GitRun : public DiffRangeReader::Files {
  public:
    GitRun(const char* const* ppFilePaths, std::size_t fileCount, GitFileChange* pFileChanges,
           std::size_t mostNamedFiles, std::FILE* pMessageStream)
        : ppPaths(ppFilePaths),
          count(fileCount),
          pChanges(pFileChanges),
          namedUpTo(mostNamedFiles),
          pMessages(pMessageStream) {}
    GitRun(const GitRun&) = delete;
    GitRun& operator=(const GitRun&) = delete;
    ~GitRun() {
        if (ppRelative != nullptr) {
            for (std::size_t index = 0; index < count; ++index) {
                delete[] ppRelative[index];
            }
        }
        delete[] ppRelative;
        delete[] pAsked;
        delete[] pTracked;
        for (std::size_t index = 0; index < repositoryCount; ++index) {
            delete[] pRepositories[index].pTop;
            delete[] pRepositories[index].pMembers;
        }
        delete[] pRepositories;
        delete[] pFolders;
    }

    GitRangesFound run(const char* pRevision);

    // The change of the file pPath names in the repository now asked about,
    // when the current call asked about it.
    GitFileChange* find(const char* pPath, std::size_t length) override {
        const std::size_t member = memberNamed(pPath, length);
        return member != SIZE_MAX && pAsked[member] ? &pChanges[member] : nullptr;
    }

    // The index of the file of the current repository that pPath names, or
    // SIZE_MAX.
    std::size_t memberNamed(const char* pPath, std::size_t length) const {
        const Repository& repository = pRepositories[current];
        std::size_t low = 0;
        std::size_t high = repository.count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::size_t member = repository.pMembers[middle];
            const int order = compare(ppRelative[member], pPath, length);
            if (order == 0) {
                return member;
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return SIZE_MAX;
    }

    void markTracked(std::size_t member) { pTracked[member] = true; }

  private:
    // One command of a call: its words after the start, and where its
    // output goes.
    struct Command {
        const char* const* ppWords;
        std::size_t wordCount;
        const char* pLast;  // a last word (the commit), or null
        GitOutput* pOutput;
        const char* pWhat;  // its name in a message
    };

    // The order of the text pKnown and the length bytes of pPath.
    static int compare(const char* pKnown, const char* pPath, std::size_t length) {
        const int order = std::strncmp(pKnown, pPath, length);
        if (order != 0) {
            return order;
        }
        return pKnown[length] == '\0' ? 0 : 1;
    }

    bool group();
    bool pathsOfRepository(TextList& paths);
    GitRangesFound askRepository(const char* pCommit, const char* pRevision);
    GitRangesFound runWithPaths(const Command* pCommands, int commandCount, const TextList& paths,
                                const char* pRevision);
    GitRangesFound failed(const GitCall& call, const Command& command, const char* pRevision);
    GitRangesFound removedSince(const char* pCommit, RemovedNames& names, const char* pRevision);

    const char* const* ppPaths;
    std::size_t count;
    GitFileChange* pChanges;
    std::size_t namedUpTo;
    std::FILE* pMessages;
    GitEnvironment environment;
    char** ppRelative = nullptr;  // new[]: each file's path from its repository's top (new[])
    bool* pAsked = nullptr;       // new[]: the files whose changes the current call fills
    bool* pTracked = nullptr;     // new[]: the files git tracks
    Repository* pRepositories = nullptr;
    std::size_t repositoryCount = 0;
    std::size_t repositoryCapacity = 0;
    std::size_t current = 0;   // the repository asked about
    char* pFolders = nullptr;  // new[]: the folders a call names, NUL-ended
};

// The names git tracks, among the files of the run.
class TrackedNames : public NulNames {
  public:
    explicit TrackedNames(GitRun& run) : run_(run) {}
    bool name(const char* pName, std::size_t length) override {
        const std::size_t member = run_.memberNamed(pName, length);
        if (member != SIZE_MAX) {
            run_.markTracked(member);
        }
        return true;
    }

  private:
    GitRun& run_;
};

bool GitRun::group() {
    ppRelative = new (std::nothrow) char*[count > 0 ? count : 1]();
    pAsked = new (std::nothrow) bool[count > 0 ? count : 1]();
    pTracked = new (std::nothrow) bool[count > 0 ? count : 1]();
    if (ppRelative == nullptr || pAsked == nullptr || pTracked == nullptr) {
        return false;
    }
    // A walk lists the files of one folder together: the folder of the last
    // file, as written, and where it led, are kept.
    char* pLastFolder = nullptr;
    char* pLastResolved = nullptr;
    std::size_t lastRepository = SIZE_MAX;  // SIZE_MAX: none
    bool noMemory = false;
    for (std::size_t index = 0; index < count && !noMemory; ++index) {
        const char* pPath = ppPaths[index];
        if (pPath == nullptr) {
            continue;
        }
        const char* pName = NamePart(pPath);
        const std::size_t folderLength = static_cast<std::size_t>(pName - pPath);
        if (pLastFolder == nullptr || std::strlen(pLastFolder) != folderLength ||
            std::strncmp(pLastFolder, pPath, folderLength) != 0) {
            delete[] pLastFolder;
            delete[] pLastResolved;
            pLastFolder = CopyOf(pPath, folderLength);
            pLastResolved = ResolvedFolderOf(pPath, noMemory);
            lastRepository = SIZE_MAX;
            if (pLastFolder == nullptr || noMemory) {
                noMemory = true;
                break;
            }
            char* pTop =
                pLastResolved != nullptr ? RepositoryTop(pLastResolved, noMemory) : nullptr;
            if (noMemory) {
                break;
            }
            if (pTop != nullptr) {
                for (std::size_t known = 0; known < repositoryCount; ++known) {
                    if (std::strcmp(pRepositories[known].pTop, pTop) == 0) {
                        lastRepository = known;
                        break;
                    }
                }
                if (lastRepository == SIZE_MAX) {
                    if (repositoryCount == repositoryCapacity) {
                        const std::size_t grown =
                            repositoryCapacity == 0 ? 4 : repositoryCapacity * 2;
                        Repository* pBigger = new (std::nothrow) Repository[grown];
                        if (pBigger == nullptr) {
                            delete[] pTop;
                            noMemory = true;
                            break;
                        }
                        for (std::size_t known = 0; known < repositoryCount; ++known) {
                            pBigger[known] = pRepositories[known];
                        }
                        delete[] pRepositories;
                        pRepositories = pBigger;
                        repositoryCapacity = grown;
                    }
                    pRepositories[repositoryCount].pTop = pTop;
                    pTop = nullptr;
                    lastRepository = repositoryCount++;
                }
                delete[] pTop;
            }
        }
        if (lastRepository == SIZE_MAX || *pName == '\0') {
            pChanges[index].change = GitChange::NoRepository;
            continue;
        }
        Repository& repository = pRepositories[lastRepository];
        const char* pBelow = PathBelow(pLastResolved, repository.pTop);
        const std::size_t belowLength = std::strlen(pBelow);
        const std::size_t nameLength = std::strlen(pName);
        char* pRelative = new (std::nothrow) char[belowLength + 1 + nameLength + 1];
        if (pRelative == nullptr || !repository.add(index)) {
            delete[] pRelative;
            noMemory = true;
            break;
        }
        char* pTo = pRelative;
        if (belowLength > 0) {
            std::memcpy(pTo, pBelow, belowLength);
            pTo += belowLength;
            *pTo++ = '/';
        }
        std::memcpy(pTo, pName, nameLength + 1);
        ppRelative[index] = pRelative;
    }
    delete[] pLastFolder;
    delete[] pLastResolved;
    if (noMemory) {
        return false;
    }
    for (std::size_t known = 0; known < repositoryCount; ++known) {
        Repository& repository = pRepositories[known];
        char** ppNames = ppRelative;
        std::sort(repository.pMembers, repository.pMembers + repository.count,
                  [ppNames](std::size_t a, std::size_t b) {
                      return std::strcmp(ppNames[a], ppNames[b]) < 0;
                  });
    }
    return true;
}

// The paths the calls about the current repository name. Up to namedUpTo
// files, each file; beyond, the folders that hold them, none below another
// one (git matches every file of the repository against every path it is
// given, so a long list of files costs more than the diff of the few files
// a folder holds beyond them; what the diff says of those is passed over).
bool GitRun::pathsOfRepository(TextList& paths) {
    const Repository& repository = pRepositories[current];
    paths.clear();
    if (repository.count <= namedUpTo) {
        for (std::size_t index = 0; index < repository.count; ++index) {
            if (!paths.add(ppRelative[repository.pMembers[index]])) {
                return false;
            }
        }
        return true;
    }
    // The members are sorted, so a folder's files come together, and a
    // folder comes before the folders below it unless a file of a folder
    // between sorts first ("a/b/x" before "a/b-c/y" before "a/b/z"): each
    // folder is tested against all kept, which are few.
    std::size_t bytes = 0;
    for (std::size_t index = 0; index < repository.count; ++index) {
        bytes += FolderLength(ppRelative[repository.pMembers[index]]) + 2;
    }
    delete[] pFolders;
    pFolders = new (std::nothrow) char[bytes > 0 ? bytes : 1];
    if (pFolders == nullptr) {
        return false;
    }
    char* pNext = pFolders;
    for (std::size_t index = 0; index < repository.count; ++index) {
        const char* pPath = ppRelative[repository.pMembers[index]];
        const std::size_t length = FolderLength(pPath);
        bool within = false;
        for (std::size_t kept = 0; kept < paths.count() && !within; ++kept) {
            const char* pKept = paths.at(kept);
            const std::size_t keptLength = std::strcmp(pKept, ".") == 0 ? 0 : std::strlen(pKept);
            within = FolderWithin(pPath, length, pKept, keptLength);
        }
        if (within) {
            continue;
        }
        // A kept folder below this one gives way to it.
        TextList wider;
        for (std::size_t kept = 0; kept < paths.count(); ++kept) {
            const char* pKept = paths.at(kept);
            if (!FolderWithin(pKept, std::strlen(pKept), pPath, length) && !wider.add(pKept)) {
                return false;
            }
        }
        paths.clear();
        for (std::size_t kept = 0; kept < wider.count(); ++kept) {
            if (!paths.add(wider.at(kept))) {
                return false;
            }
        }
        if (length == 0) {
            std::memcpy(pNext, ".", 2);  // the top: the whole repository
        } else {
            std::memcpy(pNext, pPath, length);
            pNext[length] = '\0';
        }
        if (!paths.add(pNext)) {
            return false;
        }
        pNext += (length == 0 ? 1 : length) + 1;
    }
    return true;
}

GitRangesFound GitRun::failed(const GitCall& call, const Command& command, const char* pRevision) {
    const char* pTop = pRepositories[current].pTop;
    if (call.startError != 0) {
        std::fprintf(pMessages, "#### ERROR ! Couldn't Run git (%s), Nothing Formatted\n",
                     std::strerror(call.startError));
        return GitRangesFound::Failed;
    }
    if (call.noMemory) {
        return GitRangesFound::NoMemory;
    }
    if (command.pLast != nullptr) {
        // The commit first: a name git does not know is the likeliest cause,
        // and says the most.
        Arguments arguments;
        if (!StartGitCall(arguments, pTop) ||
            !arguments.add({"rev-parse", "--verify", "--quiet", command.pLast})) {
            return GitRangesFound::NoMemory;
        }
        GitCall verify;
        if (verify.start(arguments.get(), environment.get(), nullptr)) {
            RunTogether(&verify, 1);
        }
        // rev-parse --verify --quiet ends with 1 for a name it does not
        // know; with 128 when git cannot read the repository at all, which
        // the diff's own message tells better.
        if (verify.startError == 0 && verify.status == 1) {
            std::fprintf(pMessages,
                         "%s: #### ERROR ! git Knows No Commit %s Here, Nothing Formatted\n", pTop,
                         pRevision);
            return GitRangesFound::Failed;
        }
    }
    std::fprintf(pMessages, "%s: #### ERROR ! git %s Failed (%d), Nothing Formatted\n", pTop,
                 command.pWhat, call.status);
    std::fwrite(call.errors, 1, call.errorLength, pMessages);
    if (call.errorLength > 0 && call.errors[call.errorLength - 1] != '\n') {
        std::fputc('\n', pMessages);
    }
    return GitRangesFound::Failed;
}

// Runs the commands together, each with the same paths, split over as many
// rounds as the paths need; none at all without paths (git would take that
// for every file).
GitRangesFound GitRun::runWithPaths(const Command* pCommands, int commandCount,
                                    const TextList& paths, const char* pRevision) {
    constexpr int kMostCommands = 2;
    Arguments arguments[kMostCommands];
    std::size_t base[kMostCommands] = {};
    for (int command = 0; command < commandCount && command < kMostCommands; ++command) {
        const Command& what = pCommands[command];
        if (!StartGitCall(arguments[command], pRepositories[current].pTop) ||
            !arguments[command].add(what.ppWords, what.wordCount) ||
            (what.pLast != nullptr && !arguments[command].add(what.pLast)) ||
            !arguments[command].add("--")) {
            return GitRangesFound::NoMemory;
        }
        base[command] = arguments[command].count();
    }
    std::size_t next = 0;
    while (next < paths.count()) {
        const std::size_t first = next;
        std::size_t bytes = 0;
        while (next < paths.count()) {
            const std::size_t length = std::strlen(paths.at(next)) + 1;
            if (next > first && bytes + length > kMostPathBytes) {
                break;
            }
            bytes += length;
            ++next;
        }
        GitCall calls[kMostCommands];
        int started = 0;
        for (int command = 0; command < commandCount && command < kMostCommands; ++command) {
            arguments[command].cutTo(base[command]);
            for (std::size_t path = first; path < next; ++path) {
                if (!arguments[command].add(paths.at(path))) {
                    return GitRangesFound::NoMemory;
                }
            }
            if (!calls[command].start(arguments[command].get(), environment.get(),
                                      pCommands[command].pOutput)) {
                break;
            }
            ++started;
        }
        RunTogether(calls, started);
        for (int command = 0; command < commandCount && command < kMostCommands; ++command) {
            if (command >= started || calls[command].noMemory || calls[command].status != 0) {
                return failed(calls[command], pCommands[command], pRevision);
            }
        }
    }
    return GitRangesFound::Found;
}

GitRangesFound GitRun::removedSince(const char* pCommit, RemovedNames& names,
                                    const char* pRevision) {
    static const char* const kRemoved[] = {"diff",         "--name-only",     "-z",
                                           "--no-renames", "--diff-filter=D", "--no-ext-diff"};
    Arguments arguments;
    if (!StartGitCall(arguments, pRepositories[current].pTop) ||
        !arguments.add(kRemoved, sizeof kRemoved / sizeof kRemoved[0]) || !arguments.add(pCommit)) {
        return GitRangesFound::NoMemory;
    }
    GitCall call;
    if (call.start(arguments.get(), environment.get(), &names)) {
        RunTogether(&call, 1);
    }
    if (call.startError != 0 || call.noMemory || call.status != 0) {
        const Command command = {kRemoved, 0, pCommit, &names, "diff --name-only"};
        return failed(call, command, pRevision);
    }
    return GitRangesFound::Found;
}

GitRangesFound GitRun::askRepository(const char* pCommit, const char* pRevision) {
    Repository& repository = pRepositories[current];
    TextList paths;
    if (!pathsOfRepository(paths)) {
        return GitRangesFound::NoMemory;
    }
    // Which files git tracks, and the diff, at once. A file git does not
    // track is in no diff of the working tree.
    for (std::size_t index = 0; index < repository.count; ++index) {
        pAsked[repository.pMembers[index]] = true;
    }
    DiffRangeReader reader(*this);
    DiffOutput diff(reader);
    TrackedNames tracked(*this);
    // The diff, which takes longer, is started first.
    const Command both[] = {
        {kDiffCommand, kDiffCount, pCommit, &diff, "diff"},
        {kTrackedCommand, sizeof kTrackedCommand / sizeof kTrackedCommand[0], nullptr, &tracked,
         "ls-files"},
    };
    GitRangesFound found = runWithPaths(both, 2, paths, pRevision);
    if (found == GitRangesFound::Found && !reader.finish()) {
        found = GitRangesFound::NoMemory;
    }
    if (found != GitRangesFound::Found) {
        return found;
    }
    for (std::size_t index = 0; index < repository.count; ++index) {
        const std::size_t member = repository.pMembers[index];
        if (!pTracked[member]) {
            pChanges[member].ranges.clear();
            pChanges[member].change = GitChange::Untracked;
        }
    }

    // A file the diff calls new may have been renamed from a file removed
    // since the commit: git pairs the two only when both are asked about.
    paths.clear();
    for (std::size_t index = 0; index < repository.count; ++index) {
        const std::size_t member = repository.pMembers[index];
        pAsked[member] = pChanges[member].change == GitChange::WholeFile;
        if (pAsked[member] && !paths.add(ppRelative[member])) {
            return GitRangesFound::NoMemory;
        }
    }
    if (paths.count() > 0) {
        RemovedNames removed;
        found = removedSince(pCommit, removed, pRevision);
        if (found != GitRangesFound::Found) {
            return found;
        }
        if (removed.count > 0) {
            const char* pName = removed.pText;
            for (std::size_t index = 0; index < removed.count; ++index) {
                if (!paths.add(pName)) {
                    return GitRangesFound::NoMemory;
                }
                pName += std::strlen(pName) + 1;
            }
            // Asked again from the start: a file renamed without a change
            // has no hunk, and is then left alone.
            for (std::size_t index = 0; index < repository.count; ++index) {
                const std::size_t member = repository.pMembers[index];
                if (pAsked[member]) {
                    pChanges[member].change = GitChange::Unchanged;
                }
            }
            const Command again = {kDiffCommand, kDiffCount, pCommit, &diff, "diff"};
            found = runWithPaths(&again, 1, paths, pRevision);
            if (found == GitRangesFound::Found && !reader.finish()) {
                found = GitRangesFound::NoMemory;
            }
        }
    }
    for (std::size_t index = 0; index < repository.count; ++index) {
        pAsked[repository.pMembers[index]] = false;
    }
    return found;
}

GitRangesFound GitRun::run(const char* pRevision) {
    if (!environment.make() || !group()) {
        return GitRangesFound::NoMemory;
    }
    // The commit as git names it, peeled to a commit: a tag names its
    // commit, a tree or a blob is refused.
    const std::size_t revisionLength = std::strlen(pRevision);
    char* pCommit = new (std::nothrow) char[revisionLength + sizeof "^{commit}"];
    if (pCommit == nullptr) {
        return GitRangesFound::NoMemory;
    }
    std::memcpy(pCommit, pRevision, revisionLength);
    std::memcpy(pCommit + revisionLength, "^{commit}", sizeof "^{commit}");
    GitRangesFound found = GitRangesFound::Found;
    for (current = 0; current < repositoryCount && found == GitRangesFound::Found; ++current) {
        found = askRepository(pCommit, pRevision);
    }
    delete[] pCommit;
    return found;
}

}  // namespace

GitRangesFound FindGitRanges(const char* pRevision, const char* const* ppPaths, std::size_t count,
                             GitFileChange* pChanges, std::FILE* pMessages,
                             std::size_t mostNamedFiles) {
    GitRun run(ppPaths, count, pChanges, mostNamedFiles, pMessages);
    return run.run(pRevision);
}
