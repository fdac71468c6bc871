// One git process run and read: its arguments as a list, its environment,
// its output handed on as it comes (NUL-separated names, a diff).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "formatter/tree/git_diff.h"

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

    bool make();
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

// Reads the pipes of the count calls (started) together until all are
// closed, then waits for each.
void RunTogether(GitCall* pCalls, int count);

// The start of every git call: the program, the repository's top, no pager,
// paths taken literally, and the settings.
bool StartGitCall(Arguments& arguments, const char* pTop);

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
