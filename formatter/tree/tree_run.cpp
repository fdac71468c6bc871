#include "formatter/tree/tree_run.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <thread>

#include "formatter/tree/format_in_place.h"
#include "formatter/tree/tree_walk.h"
#include "formatter/write/replace_file.h"
#include "settings/config_file.h"

namespace {

const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";

// More jobs than this gain nothing on any machine this runs on, and each
// holds a file and its formatted text.
constexpr std::int16_t kMostJobs = 256;

// The processors this process may run on, at least 1.
int ProcessorsAvailable() {
#if defined(CPU_COUNT)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// Reads the configuration file pConfig names into config. False, with the
// messages printed, when it cannot be read or has errors: this mode never asks
// whether to go on, and formats nothing with settings other than those meant.
bool ReadConfiguration(Config& config) {
    if (pConfig == nullptr) {
        return true;
    }
    std::FILE* pFile = std::fopen(pConfig, "r");
    struct stat info;
    if (pFile != nullptr && (fstat(fileno(pFile), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(pFile);
        pFile = nullptr;
    }
    if (pFile == nullptr) {
        std::printf("\nCouldn't Open Config File %s\n", pConfig);
        std::printf("Read Documents For Configuration Settings\n");
        return false;
    }
    const std::int16_t errorCount = SetConfig(pFile, config);
    std::fclose(pFile);
    if (errorCount < 0) {
        std::printf("%s", kMemoryFailure);
        return false;
    }
    if (errorCount > 0) {
        std::printf("\n%d Errors In %s Config File.\n\n", errorCount, pConfig);
        return false;
    }
    return true;
}

// Whether a path after -in is a setting put after it: an argument spelled like
// a directive that names nothing. Each is reported; nothing is formatted
// then, since the run was meant with that setting. One that names a file or
// folder is a path like any other, and one that does not look like a
// directive is a path that is simply missing, reported by the walk.
bool DirectivesAmongPaths(char** ppPaths, int count) {
    bool found = false;
    for (int index = 0; index < count; ++index) {
        struct stat info;
        if (IsDirectiveName(ppPaths[index]) && lstat(ppPaths[index], &info) != 0) {
            std::printf("%s: a directive after -in; settings go before -in\n", ppPaths[index]);
            found = true;
        }
    }
    return found;
}

// The files of the run and the jobs that format them. Jobs take the next
// entry in walk order; the printer waits for each entry in turn, so the
// messages come out in walk order whatever order the jobs finish in.
class TreeJobs {
  public:
    TreeJobs(const TreeList& entries, InPlaceResult* pResultStore, bool* pFinishedStore,
             const Config& settings, bool checkOnly)
        : list(entries),
          pResults(pResultStore),
          pFinished(pFinishedStore),
          config(settings),
          check(checkOnly) {}
    TreeJobs(const TreeJobs&) = delete;
    TreeJobs& operator=(const TreeJobs&) = delete;

    // Hands the entries out to jobCount jobs in blocks of kBlock that lie far
    // apart in the walk: files of one folder are made and renamed one at a
    // time by the file system (it locks the folder for each), so jobs working
    // in the same folder would mostly wait for each other.
    void spreadOver(int jobCount) {
        blocks = (list.count() + kBlock - 1) / kBlock;
        stride = blocks / static_cast<std::size_t>(jobCount > 0 ? jobCount : 1);
        if (stride == 0) {
            stride = 1;
        }
        // A stride that shares no factor with the number of blocks reaches
        // every block once.
        while (Divisor(stride, blocks) != 1) {
            ++stride;
        }
    }

    // One job: formats blocks of entries until none is left.
    void work() {
        for (;;) {
            const std::size_t handed = next.fetch_add(1);
            if (handed >= blocks) {
                return;
            }
            const std::size_t first = handed * stride % blocks * kBlock;
            const std::size_t end = first + kBlock < list.count() ? first + kBlock : list.count();
            for (std::size_t index = first; index < end; ++index) {
                formatOne(index);
            }
        }
    }

    // Formats entry index, if it is a file to format, and marks it finished.
    void formatOne(std::size_t index) {
        const TreeEntry& entry = list.at(index);
        if (entry.finding == SourceFile && !entry.duplicate) {
            pResults[index] = FormatInPlace(entry.pPath, entry.named, config, check);
        }
        std::lock_guard<std::mutex> lock(mutex);
        pFinished[index] = true;
        ++finishedCount;
        changed.notify_all();
    }

    // Waits until entry index is finished, or until more entries are than
    // seenCount; returns how many are finished.
    std::size_t waitFor(std::size_t index, std::size_t seenCount) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return pFinished[index] || finishedCount > seenCount; });
        return finishedCount;
    }

    bool isFinished(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex);
        return pFinished[index];
    }

  private:
    static constexpr std::size_t kBlock = 8;

    // The greatest common divisor of a and b.
    static std::size_t Divisor(std::size_t a, std::size_t b) {
        while (b != 0) {
            const std::size_t rest = a % b;
            a = b;
            b = rest;
        }
        return a;
    }

    const TreeList& list;
    InPlaceResult* pResults;
    bool* pFinished;  // guarded by mutex, as is finishedCount
    const Config& config;
    const bool check;
    std::atomic<std::size_t> next{0};  // blocks handed out so far
    std::size_t blocks = 0;
    std::size_t stride = 1;
    std::size_t finishedCount = 0;
    std::mutex mutex;
    std::condition_variable changed;
};

// The progress line, shown only on a terminal: "files done of total",
// redrawn in place, and erased before any other message and at the end.
class ProgressLine {
  public:
    explicit ProgressLine(std::size_t totalFiles)
        : total(totalFiles), onTerminal(isatty(fileno(stdout)) != 0) {}

    void show(std::size_t done) {
        if (!onTerminal || done == shownDone) {
            return;
        }
        erase();
        shownLength = std::printf("Formatting : %lu Of %lu Files", static_cast<unsigned long>(done),
                                  static_cast<unsigned long>(total));
        shownDone = done;
        std::fflush(stdout);
    }

    void erase() {
        if (shownLength > 0) {
            std::printf("\r%*s\r", shownLength, "");
            shownLength = 0;
            shownDone = static_cast<std::size_t>(-1);
        }
    }

  private:
    std::size_t total;
    bool onTerminal;
    int shownLength = 0;
    std::size_t shownDone = static_cast<std::size_t>(-1);
};

const char* Reason(int errorNumber) {
    return errorNumber != 0 ? std::strerror(errorNumber) : "";
}

// The messages of one entry, and its part of the tally.
void Report(const TreeEntry& entry, const InPlaceResult& result, bool checkOnly, TreeTally& tally) {
    const char* pPath = entry.pPath;
    switch (entry.finding) {
        case NotFound:
            ++tally.files;
            ++tally.errors;
            std::printf("%s: #### ERROR ! Couldn't Open, or Read (%s)\n", pPath,
                        Reason(entry.errorNumber));
            return;
        case FolderUnread:
            ++tally.errors;
            std::printf("%s: #### ERROR ! Couldn't Read Folder (%s)\n", pPath,
                        Reason(entry.errorNumber));
            return;
        case NotRegularFile:
            ++tally.files;
            ++tally.errors;
            std::printf("%s: #### ERROR ! Not A Regular File, Left Alone\n", pPath);
            return;
        case SourceFile:
            break;
    }
    if (entry.duplicate) {
        return;
    }
    ++tally.files;
    switch (result.outcome) {
        case Unchanged:
            return;
        case Changed:
            ++tally.changed;
            std::printf(checkOnly ? "%s\n" : "Formatted %s\n", pPath);
            return;
        case Refused:
            ++tally.refused;
            std::printf("%s:%ld: #### REFUSED ! Formatting Would Change The Code (%s)\n", pPath,
                        static_cast<long>(result.line),
                        result.pDetail != nullptr ? result.pDetail : "");
            return;
        case NotLaidOut:
            ++tally.errors;
            ++tally.notLaidOut;
            std::printf("%s: #### ERROR ! A Line Could Not Be Laid Out, Left As It Was%s\n", pPath,
                        result.pDetail != nullptr ? result.pDetail : "");
            return;
        case Failed:
            break;
    }
    ++tally.errors;
    switch (result.failedStep) {
        case OpenStep:
        case ReadStep:
            std::printf("%s: #### ERROR ! Couldn't Open, or Read (%s)\n", pPath,
                        Reason(result.errorNumber));
            break;
        case NotRegularStep:
            std::printf("%s: #### ERROR ! Not A Regular File, Left Alone\n", pPath);
            break;
        case MemoryStep:
            std::printf("%s: #### ERROR ! Memory Allocation Failed, Left As It Was\n", pPath);
            break;
        case ReadOnlyStep:
            std::printf("%s: #### ERROR ! Read-Only, Left As It Was\n", pPath);
            break;
        case ReplaceStep:
            std::printf("%s: #### ERROR ! Couldn't Replace The File, Left As It Was (%s)\n", pPath,
                        Reason(result.errorNumber));
            break;
        case ChangedStep:
            std::printf("%s: #### ERROR ! Changed During The Run, Left As It Was\n", pPath);
            break;
    }
}

// Starts up to jobCount threads running jobs.work(); returns how many run.
// pThreads has room for jobCount.
int StartJobs(TreeJobs& jobs, std::thread* pThreads, int jobCount) {
    // The jobs start with the signals that end a run blocked, so that these
    // reach this thread, which makes no temporary file while they wait.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ending, signalNumber);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    int started = 0;
    for (; started < jobCount; ++started) {
        // No thread (std::system_error) or no memory for it: the jobs that
        // did start do the work, or the caller does it alone.
        try {
            pThreads[started] = std::thread([&jobs] { jobs.work(); });
        } catch (...) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace

std::int16_t TreeTally::status(bool checkOnly) const {
    if (refused > 0 || errors > notLaidOut) {
        return -1;
    }
    if (notLaidOut > 0) {
        return -2;
    }
    return checkOnly && changed > 0 ? 1 : 0;
}

std::int16_t RunTree(int argc, char** argv, const TreeRequest& tree, Config config) {
    if (DirectivesAmongPaths(argv + tree.firstPath, argc - tree.firstPath) ||
        !ReadConfiguration(config)) {
        return -1;
    }
    // The closing count follows the setting; nothing else of the usual
    // dialogue is ever shown in this mode.
    const bool showCount = config.programOutput == True;
    config.programOutput = False;
    const bool checkOnly = tree.checkOnly == True;

    TreeList list;
    if (!WalkPaths(argv + tree.firstPath, argc - tree.firstPath, list)) {
        std::printf("%s", kMemoryFailure);
        return -1;
    }
    const std::size_t count = list.count();
    InPlaceResult* pResults = new (std::nothrow) InPlaceResult[count > 0 ? count : 1];
    bool* pFinished = new (std::nothrow) bool[count > 0 ? count : 1]();
    int jobCount = tree.jobs > 0 ? tree.jobs : ProcessorsAvailable();
    jobCount = jobCount > kMostJobs ? kMostJobs : jobCount;
    if (static_cast<std::size_t>(jobCount) > count) {
        jobCount = count > 0 ? static_cast<int>(count) : 1;
    }
    std::thread* pThreads = new (std::nothrow) std::thread[jobCount];
    if (pResults == nullptr || pFinished == nullptr || pThreads == nullptr) {
        delete[] pResults;
        delete[] pFinished;
        delete[] pThreads;
        std::printf("%s", kMemoryFailure);
        return -1;
    }
    if (!checkOnly) {
        ReplaceFile::RemoveOnSignals();
    }

    TreeJobs jobs(list, pResults, pFinished, config, checkOnly);
    jobs.spreadOver(jobCount);
    // One job is this thread's, in walk order, each file reported as soon as
    // it is done: no other thread to hand each file over to and wake.
    const bool alone = jobCount == 1;
    const int started = alone ? 0 : StartJobs(jobs, pThreads, jobCount);
    if (started == 0 && !alone) {
        jobs.work();
    }
    ProgressLine progress(count);
    progress.show(0);
    TreeTally tally;
    std::size_t finished = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (alone) {
            jobs.formatOne(index);
            finished = index + 1;
        }
        while (!jobs.isFinished(index)) {
            finished = jobs.waitFor(index, finished);
            progress.show(finished);
        }
        const InPlaceResult& result = pResults[index];
        const bool quiet = list.at(index).finding == SourceFile &&
                           (list.at(index).duplicate || result.outcome == Unchanged);
        if (!quiet) {
            progress.erase();
        }
        Report(list.at(index), result, checkOnly, tally);
        progress.show(finished > index + 1 ? finished : index + 1);
    }
    progress.erase();
    for (int index = 0; index < started; ++index) {
        pThreads[index].join();
    }
    if (showCount) {
        std::printf("%lu files, %lu changed, %lu refused, %lu errors\n", tally.files, tally.changed,
                    tally.refused, tally.errors);
    }
    for (std::size_t index = 0; index < count; ++index) {
        delete[] pResults[index].pDetail;
    }
    delete[] pResults;
    delete[] pFinished;
    delete[] pThreads;
    return tally.status(checkOnly);
}
