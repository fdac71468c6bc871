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

char* CopyOf(const char* pText, std::size_t length) {
    char* pCopy = new (std::nothrow) char[length + 1];
    if (pCopy != nullptr) {
        std::memcpy(pCopy, pText, length);
        pCopy[length] = '\0';
    }
    return pCopy;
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

// How a git process ended.
struct GitEnd {
    int startError = 0;  // errno when git could not be started
    int status = -1;     // its exit status; -1 when a signal ended it
    bool noMemory = false;
    static constexpr std::size_t kMostErrors = 4096;
    char errors[kMostErrors];  // the start of its standard error
    std::size_t errorLength = 0;
};

// Runs the program git with ppArguments (null-ended, "git" first) and the
// environment ppEnvironment, its standard input empty, its standard output
// to pOutput (dropped when null), the start of its standard error kept.
// Both pipes are read as they fill, so that neither can stop git.
void RunGit(const char* const* ppArguments, char* const* ppEnvironment, GitOutput* pOutput,
            GitEnd& end) {
    int outPipe[2];
    int errorPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        end.startError = errno;
        return;
    }
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        end.startError = errno;
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    int started = posix_spawn_file_actions_init(&actions);
    if (started == 0) {
        started = posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    }
    if (started == 0) {
        started = posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    }
    if (started == 0) {
        started =
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    pid_t child = 0;
    if (started == 0) {
        started = posix_spawnp(&child, "git", &actions, nullptr,
                               const_cast<char* const*>(ppArguments), ppEnvironment);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errorPipe[1]);
    if (started != 0) {
        end.startError = started;
        close(outPipe[0]);
        close(errorPipe[0]);
        return;
    }
    pollfd watched[2] = {{outPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[16384];
    while (open > 0) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int which = 0; which < 2; ++which) {
            if (watched[which].fd < 0 || watched[which].revents == 0) {
                continue;
            }
            const ssize_t got = read(watched[which].fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                close(watched[which].fd);
                watched[which].fd = -1;
                --open;
                continue;
            }
            const std::size_t length = static_cast<std::size_t>(got);
            if (which == 0) {
                if (pOutput != nullptr && !end.noMemory && !pOutput->take(buffer, length)) {
                    end.noMemory = true;
                }
            } else {
                const std::size_t room = GitEnd::kMostErrors - end.errorLength;
                const std::size_t kept = length < room ? length : room;
                std::memcpy(end.errors + end.errorLength, buffer, kept);
                end.errorLength += kept;
            }
        }
    }
    for (int which = 0; which < 2; ++which) {
        if (watched[which].fd >= 0) {
            close(watched[which].fd);
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return;
        }
    }
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
// followed, no context lines, one fixed algorithm.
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

// The paths on one command line, in bytes: far below what any system takes
// (Linux takes 2 MB in all and 128 kB in one argument).
constexpr std::size_t kMostPathBytes = 256 * 1024;

// The output of git held whole, up to a bound (a commit's name).
class ShortOutput : public GitOutput {
  public:
    bool take(const char* pBytes, std::size_t length) override {
        const std::size_t room = sizeof text - 1 - used;
        const std::size_t kept = length < room ? length : room;
        std::memcpy(text + used, pBytes, kept);
        used += kept;
        text[used] = '\0';
        return true;
    }
    char text[256] = {};
    std::size_t used = 0;
};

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

// Everything FindGitRanges holds, released at its end.
class GitRun : public DiffRangeReader::Files {
  public:
    GitRun(const char* const* ppFilePaths, std::size_t fileCount, GitFileChange* pFileChanges,
           std::FILE* pMessageStream)
        : ppPaths(ppFilePaths),
          count(fileCount),
          pChanges(pFileChanges),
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
        for (std::size_t index = 0; index < repositoryCount; ++index) {
            delete[] pRepositories[index].pTop;
            delete[] pRepositories[index].pMembers;
        }
        delete[] pRepositories;
        delete[] pRemoved;
        delete[] ppRemoved;
    }

    GitRangesFound run(const char* pRevision);

    // The change of the file pPath names in the repository now asked about,
    // when the current call asked about it.
    GitFileChange* find(const char* pPath, std::size_t length) override {
        const Repository& repository = pRepositories[current];
        std::size_t low = 0;
        std::size_t high = repository.count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const std::size_t member = repository.pMembers[middle];
            const int order = compare(ppRelative[member], pPath, length);
            if (order == 0) {
                return pAsked[member] ? &pChanges[member] : nullptr;
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return nullptr;
    }

  private:
    // The order of the text pKnown and the length bytes of pPath.
    static int compare(const char* pKnown, const char* pPath, std::size_t length) {
        const int order = std::strncmp(pKnown, pPath, length);
        if (order != 0) {
            return order;
        }
        return pKnown[length] == '\0' ? 0 : 1;
    }

    bool group();
    GitRangesFound askRepository(const char* pRevision);
    // Runs the command (after the hardening) with the paths of the members
    // marked in pAsked and the extra paths, split over as many calls as they
    // need; none at all when there are no paths.
    GitRangesFound runWithPaths(const char* const* ppCommand, std::size_t commandCount,
                                const char* const* ppExtra, std::size_t extraCount,
                                GitOutput& output, const char* pWhat);
    GitRangesFound runOnce(Arguments& arguments, GitOutput* pOutput, const char* pWhat,
                           GitEnd& end);
    GitRangesFound removedSince(const char* pCommit);

    const char* const* ppPaths;
    std::size_t count;
    GitFileChange* pChanges;
    std::FILE* pMessages;
    GitEnvironment environment;
    char** ppRelative = nullptr;  // new[]: each file's path from its repository's top (new[])
    bool* pAsked = nullptr;       // new[]: the files the current call names
    Repository* pRepositories = nullptr;
    std::size_t repositoryCount = 0;
    std::size_t repositoryCapacity = 0;
    std::size_t current = 0;   // the repository asked about
    char* pRemoved = nullptr;  // new[]: the names of files removed since the commit, NUL-ended
    const char** ppRemoved = nullptr;  // new[]: each of them
    std::size_t removedCount = 0;
};

bool GitRun::group() {
    ppRelative = new (std::nothrow) char*[count > 0 ? count : 1]();
    pAsked = new (std::nothrow) bool[count > 0 ? count : 1]();
    if (ppRelative == nullptr || pAsked == nullptr) {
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

GitRangesFound GitRun::runOnce(Arguments& arguments, GitOutput* pOutput, const char* pWhat,
                               GitEnd& end) {
    RunGit(arguments.get(), environment.get(), pOutput, end);
    if (end.startError != 0) {
        std::fprintf(pMessages, "#### ERROR ! Couldn't Run git (%s), Nothing Formatted\n",
                     std::strerror(end.startError));
        return GitRangesFound::Failed;
    }
    if (end.noMemory) {
        return GitRangesFound::NoMemory;
    }
    if (end.status != 0 && pWhat != nullptr) {
        std::fprintf(pMessages, "%s: #### ERROR ! git %s Failed (%d), Nothing Formatted\n",
                     pRepositories[current].pTop, pWhat, end.status);
        std::fwrite(end.errors, 1, end.errorLength, pMessages);
        if (end.errorLength > 0 && end.errors[end.errorLength - 1] != '\n') {
            std::fputc('\n', pMessages);
        }
        return GitRangesFound::Failed;
    }
    return GitRangesFound::Found;
}

GitRangesFound GitRun::runWithPaths(const char* const* ppCommand, std::size_t commandCount,
                                    const char* const* ppExtra, std::size_t extraCount,
                                    GitOutput& output, const char* pWhat) {
    const Repository& repository = pRepositories[current];
    Arguments arguments;
    if (!StartGitCall(arguments, repository.pTop)) {
        return GitRangesFound::NoMemory;
    }
    for (std::size_t index = 0; index < commandCount; ++index) {
        if (!arguments.add(ppCommand[index])) {
            return GitRangesFound::NoMemory;
        }
    }
    if (!arguments.add("--")) {
        return GitRangesFound::NoMemory;
    }
    const std::size_t base = arguments.count();
    // The members asked about, then the extra paths, as one sequence.
    std::size_t next = 0;
    const std::size_t total = repository.count + extraCount;
    while (next < total) {
        arguments.cutTo(base);
        std::size_t bytes = 0;
        while (next < total) {
            const char* pPath = nullptr;
            if (next < repository.count) {
                const std::size_t member = repository.pMembers[next];
                if (!pAsked[member]) {
                    ++next;
                    continue;
                }
                pPath = ppRelative[member];
            } else {
                pPath = ppExtra[next - repository.count];
            }
            const std::size_t length = std::strlen(pPath) + 1;
            if (bytes > 0 && bytes + length > kMostPathBytes) {
                break;
            }
            if (!arguments.add(pPath)) {
                return GitRangesFound::NoMemory;
            }
            bytes += length;
            ++next;
        }
        if (arguments.count() == base) {
            break;  // nothing asked: git would take that for every file
        }
        GitEnd end;
        const GitRangesFound found = runOnce(arguments, &output, pWhat, end);
        if (found != GitRangesFound::Found) {
            return found;
        }
    }
    return GitRangesFound::Found;
}

// The files of ls-files --others: not tracked.
class UntrackedNames : public NulNames {
  public:
    UntrackedNames(DiffRangeReader::Files& files) : files_(files) {}
    bool name(const char* pName, std::size_t length) override {
        GitFileChange* pChange = files_.find(pName, length);
        if (pChange != nullptr) {
            pChange->change = GitChange::Untracked;
        }
        return true;
    }

  private:
    DiffRangeReader::Files& files_;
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

GitRangesFound GitRun::removedSince(const char* pCommit) {
    delete[] pRemoved;
    delete[] ppRemoved;
    pRemoved = nullptr;
    ppRemoved = nullptr;
    removedCount = 0;
    Arguments arguments;
    if (!StartGitCall(arguments, pRepositories[current].pTop) ||
        !arguments.add({"diff", "--name-only", "-z", "--no-renames", "--diff-filter=D",
                        "--no-ext-diff", pCommit})) {
        return GitRangesFound::NoMemory;
    }
    RemovedNames names;
    GitEnd end;
    const GitRangesFound found = runOnce(arguments, &names, "diff --name-only", end);
    if (found != GitRangesFound::Found || names.count == 0) {
        return found;
    }
    ppRemoved = new (std::nothrow) const char*[names.count];
    if (ppRemoved == nullptr) {
        return GitRangesFound::NoMemory;
    }
    const char* pName = names.pText;
    for (std::size_t index = 0; index < names.count; ++index) {
        ppRemoved[index] = pName;
        pName += std::strlen(pName) + 1;
    }
    pRemoved = names.pText;
    names.pText = nullptr;
    removedCount = names.count;
    return GitRangesFound::Found;
}

GitRangesFound GitRun::askRepository(const char* pRevision) {
    Repository& repository = pRepositories[current];
    // The commit, named once: the diffs take its hash, which no option can
    // be mistaken for.
    const std::size_t revisionLength = std::strlen(pRevision);
    char* pCommitName = new (std::nothrow) char[revisionLength + sizeof "^{commit}"];
    if (pCommitName == nullptr) {
        return GitRangesFound::NoMemory;
    }
    std::memcpy(pCommitName, pRevision, revisionLength);
    std::memcpy(pCommitName + revisionLength, "^{commit}", sizeof "^{commit}");
    Arguments arguments;
    const bool listed = StartGitCall(arguments, repository.pTop) &&
                        arguments.add({"rev-parse", "--verify", "--quiet", pCommitName});
    if (!listed) {
        delete[] pCommitName;
        return GitRangesFound::NoMemory;
    }
    ShortOutput commit;
    GitEnd end;
    GitRangesFound found = runOnce(arguments, &commit, nullptr, end);
    delete[] pCommitName;
    if (found != GitRangesFound::Found) {
        return found;
    }
    while (commit.used > 0 &&
           (commit.text[commit.used - 1] == '\n' || commit.text[commit.used - 1] == '\r')) {
        commit.text[--commit.used] = '\0';
    }
    bool hexadecimal = commit.used >= 40;
    for (std::size_t index = 0; index < commit.used && hexadecimal; ++index) {
        const char byte = commit.text[index];
        hexadecimal = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
    }
    if (end.status != 0 || !hexadecimal) {
        std::fprintf(pMessages, "%s: #### ERROR ! git Knows No Commit %s Here, Nothing Formatted\n",
                     repository.pTop, pRevision);
        std::fwrite(end.errors, 1, end.errorLength, pMessages);
        return GitRangesFound::Failed;
    }

    // The files git does not track are left out of the diff.
    for (std::size_t index = 0; index < repository.count; ++index) {
        pAsked[repository.pMembers[index]] = true;
    }
    UntrackedNames untracked(*this);
    static const char* const kUntracked[] = {"ls-files", "-z", "--others"};
    found = runWithPaths(kUntracked, 3, nullptr, 0, untracked, "ls-files");
    if (found != GitRangesFound::Found) {
        return found;
    }
    for (std::size_t index = 0; index < repository.count; ++index) {
        const std::size_t member = repository.pMembers[index];
        pAsked[member] = pChanges[member].change != GitChange::Untracked;
    }

    constexpr std::size_t diffCount = sizeof kDiffCommand / sizeof kDiffCommand[0];
    const char* ppDiff[diffCount + 1];
    for (std::size_t index = 0; index < diffCount; ++index) {
        ppDiff[index] = kDiffCommand[index];
    }
    ppDiff[diffCount] = commit.text;
    DiffRangeReader reader(*this);
    DiffOutput output(reader);
    found = runWithPaths(ppDiff, diffCount + 1, nullptr, 0, output, "diff");
    if (found == GitRangesFound::Found && !reader.finish()) {
        found = GitRangesFound::NoMemory;
    }
    if (found != GitRangesFound::Found) {
        return found;
    }

    // A file the diff calls new may have been renamed from a file removed
    // since the commit: git pairs the two only when both are asked about.
    bool anyNew = false;
    for (std::size_t index = 0; index < repository.count; ++index) {
        const std::size_t member = repository.pMembers[index];
        pAsked[member] = pChanges[member].change == GitChange::WholeFile;
        anyNew = anyNew || pAsked[member];
    }
    if (anyNew) {
        found = removedSince(commit.text);
        if (found != GitRangesFound::Found) {
            return found;
        }
    }
    if (anyNew && removedCount > 0) {
        // Asked again from the start: a file renamed without a change has
        // no hunk, and is then left alone.
        for (std::size_t index = 0; index < repository.count; ++index) {
            const std::size_t member = repository.pMembers[index];
            if (pAsked[member]) {
                pChanges[member].change = GitChange::Unchanged;
            }
        }
        found = runWithPaths(ppDiff, diffCount + 1, ppRemoved, removedCount, output, "diff");
        if (found == GitRangesFound::Found && !reader.finish()) {
            found = GitRangesFound::NoMemory;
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
    for (current = 0; current < repositoryCount; ++current) {
        const GitRangesFound found = askRepository(pRevision);
        if (found != GitRangesFound::Found) {
            return found;
        }
    }
    return GitRangesFound::Found;
}

}  // namespace

GitRangesFound FindGitRanges(const char* pRevision, const char* const* ppPaths, std::size_t count,
                             GitFileChange* pChanges, std::FILE* pMessages) {
    GitRun run(ppPaths, count, pChanges, pMessages);
    return run.run(pRevision);
}
