#include "formatter/tree/git_call.h"

#include <errno.h>
#include <poll.h>

#include <cstring>
#include <new>

extern char** environ;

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

bool GitEnvironment::make() {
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

namespace {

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

}  // namespace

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
