#include "formatter/tree/tree_run.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <thread>

#include "common/message_sink.h"
#include "formatter/tree/entry_plans.h"
#include "formatter/tree/format_in_place.h"
#include "formatter/tree/git_ranges.h"
#include "formatter/tree/tree_walk.h"
#include "formatter/write/replace_file.h"
#include "settings/config_file.h"
#include "settings/project_settings.h"

namespace {

using entry_plans::EntryPlan;
using entry_plans::GitChanges;
using entry_plans::NameBreaksDiff;
using entry_plans::NameFits;
using entry_plans::OutsideFolder;
using entry_plans::PlanEntries;
using entry_plans::PlanMade;
using entry_plans::PlanNoMemory;
using entry_plans::Plans;
using entry_plans::PlanUnusable;

const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";
const char kWriteFailure[] = "\n#### ERROR ! Writing Output File Failed\n";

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
// messages printed through MessageSink, when it cannot be read or has errors:
// this mode never asks whether to go on, and formats nothing with settings
// other than those meant.
bool ReadConfiguration(Config& config) {
    if (pConfig == nullptr) {
        return true;
    }
    const ConfigFileRead read = ReadConfigFile(pConfig, pConfig, config);
    if (read == ConfigFileRead::NoMemory) {
        std::fprintf(MessageSink(), "%s", kMemoryFailure);
    }
    return read == ConfigFileRead::Read;
}

// Whether a path after -in is a setting put after it: an argument spelled like
// a directive that names nothing. Each is reported; nothing is formatted
// then, since the run was meant with that setting. One that names a file or
// folder is a path like any other, and one that does not look like a
// directive is a path that is simply missing, reported by the walk.
bool DirectivesAmongPaths(char** ppPaths, int count, std::FILE* pMessages) {
    bool found = false;
    for (int index = 0; index < count; ++index) {
        struct stat info;
        if (IsDirectiveName(ppPaths[index]) && lstat(ppPaths[index], &info) != 0) {
            std::fprintf(pMessages, "%s: a directive after -in; settings go before -in\n",
                         ppPaths[index]);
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
    // pChangeStore: with -git, each entry's change since the commit; null
    // without.
    TreeJobs(const TreeList& entries, InPlaceResult* pResultStore, bool* pFinishedStore,
             const EntryPlan* pPlanStore, const GitFileChange* pChangeStore, bool checkOnly,
             bool withDiff)
        : list(entries),
          pResults(pResultStore),
          pFinished(pFinishedStore),
          pPlans(pPlanStore),
          pChanges(pChangeStore),
          check(checkOnly),
          diff(withDiff) {}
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
        const EntryPlan& plan = pPlans[index];
        if (entry.finding == SourceFile && !entry.duplicate && plan.diffProblem == NameFits &&
            ToFormat(index)) {
            // The progress and the dialogue are never shown for one file.
            Config config = *plan.pSettings;
            config.programOutput = False;
            config.pLineRanges = plan.pLineRanges;
            if (pChanges != nullptr && pChanges[index].change == GitChange::Lines) {
                config.pLineRanges = &pChanges[index].ranges;
            }
            pResults[index] = FormatInPlace(entry.pPath, entry.named, config, check, diff);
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

    // Without -git every file is formatted; with it, a file whose lines
    // changed (only those lines) and a file new since the commit (whole).
    bool ToFormat(std::size_t index) const {
        return pChanges == nullptr || pChanges[index].change == GitChange::Lines ||
               pChanges[index].change == GitChange::WholeFile;
    }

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
    const EntryPlan* pPlans;
    const GitFileChange* pChanges;
    const bool check;
    const bool diff;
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
    ProgressLine(std::size_t totalFiles, std::FILE* pShownOn)
        : total(totalFiles), pStream(pShownOn), onTerminal(isatty(fileno(pShownOn)) != 0) {}

    void show(std::size_t done) {
        if (!onTerminal || done == shownDone) {
            return;
        }
        erase();
        shownLength =
            std::fprintf(pStream, "Formatting : %lu Of %lu Files", static_cast<unsigned long>(done),
                         static_cast<unsigned long>(total));
        shownDone = done;
        std::fflush(pStream);
    }

    void erase() {
        if (shownLength > 0) {
            std::fprintf(pStream, "\r%*s\r", shownLength, "");
            shownLength = 0;
            shownDone = static_cast<std::size_t>(-1);
        }
    }

  private:
    std::size_t total;
    std::FILE* pStream;
    bool onTerminal;
    int shownLength = 0;
    std::size_t shownDone = static_cast<std::size_t>(-1);
};

const char* Reason(int errorNumber) {
    return errorNumber != 0 ? std::strerror(errorNumber) : "";
}

// The messages of one entry on pMessages, and its part of the tally. With
// -diff (plan.pDiffName set) a file that would change gets its diff on
// standard output, under a header that names it from the current folder.
//
// With -git (pChange set), a file git does not track is named and left
// alone, and one in no repository is an error.
void Report(const TreeEntry& entry, const EntryPlan& plan, const GitFileChange* pChange,
            const InPlaceResult& result, bool checkOnly, std::FILE* pMessages, TreeTally& tally) {
    const char* pPath = entry.pPath;
    switch (entry.finding) {
        case NotFound:
            ++tally.files;
            ++tally.errors;
            std::fprintf(pMessages, "%s: #### ERROR ! Couldn't Open, or Read (%s)\n", pPath,
                         Reason(entry.errorNumber));
            return;
        case FolderUnread:
            ++tally.errors;
            std::fprintf(pMessages, "%s: #### ERROR ! Couldn't Read Folder (%s)\n", pPath,
                         Reason(entry.errorNumber));
            return;
        case NotRegularFile:
            ++tally.files;
            ++tally.errors;
            std::fprintf(pMessages, "%s: #### ERROR ! Not A Regular File, Left Alone\n", pPath);
            return;
        case SourceFile:
            break;
    }
    if (entry.duplicate) {
        return;
    }
    ++tally.files;
    if (plan.diffProblem != NameFits) {
        ++tally.errors;
        std::fprintf(pMessages,
                     plan.diffProblem == OutsideFolder
                         ? "%s: #### ERROR ! Outside The Current Folder, Not In The Diff\n"
                         : "%s: #### ERROR ! A Tab Or Line End In The Name, Not In The Diff\n",
                     pPath);
        return;
    }
    if (pChange != nullptr && pChange->change == GitChange::Untracked) {
        std::fprintf(pMessages, "%s: Not Tracked By git, Left Alone\n", pPath);
        return;
    }
    if (pChange != nullptr && pChange->change == GitChange::NoRepository) {
        ++tally.errors;
        std::fprintf(pMessages, "%s: #### ERROR ! Not In A git Repository, Left Alone\n", pPath);
        return;
    }
    switch (result.outcome) {
        case Unchanged:
            return;
        case Generated:
            ++tally.generated;
            return;
        case Changed:
            ++tally.changed;
            if (plan.pDiffName != nullptr) {
                // The tab after each name ends it for git apply and patch,
                // also when it holds blanks.
                std::printf("--- a/%s\t\n+++ b/%s\t\n", plan.pDiffName, plan.pDiffName);
                std::fwrite(result.pDiff, 1, result.diffLength, stdout);
            }
            std::fprintf(pMessages, checkOnly ? "%s\n" : "Formatted %s\n", pPath);
            return;
        case Refused:
            ++tally.refused;
            std::fprintf(
                pMessages, "%s:%ld: #### REFUSED ! Formatting Would Change The Code (%s)\n", pPath,
                static_cast<long>(result.line), result.pDetail != nullptr ? result.pDetail : "");
            return;
        case NotLaidOut:
            ++tally.errors;
            ++tally.notLaidOut;
            std::fprintf(pMessages,
                         "%s: #### ERROR ! A Line Could Not Be Laid Out, Left As It Was%s\n", pPath,
                         result.pDetail != nullptr ? result.pDetail : "");
            return;
        case Failed:
            break;
    }
    ++tally.errors;
    switch (result.failedStep) {
        case OpenStep:
        case ReadStep:
            std::fprintf(pMessages, "%s: #### ERROR ! Couldn't Open, or Read (%s)\n", pPath,
                         Reason(result.errorNumber));
            break;
        case NotRegularStep:
            std::fprintf(pMessages, "%s: #### ERROR ! Not A Regular File, Left Alone\n", pPath);
            break;
        case MemoryStep:
            std::fprintf(pMessages, "%s: #### ERROR ! Memory Allocation Failed, Left As It Was\n",
                         pPath);
            break;
        case ReadOnlyStep:
            std::fprintf(pMessages, "%s: #### ERROR ! Read-Only, Left As It Was\n", pPath);
            break;
        case ReplaceStep:
            std::fprintf(pMessages,
                         "%s: #### ERROR ! Couldn't Replace The File, Left As It Was (%s)\n", pPath,
                         Reason(result.errorNumber));
            break;
        case ChangedStep:
            std::fprintf(pMessages, "%s: #### ERROR ! Changed During The Run, Left As It Was\n",
                         pPath);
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

// Sets the calling thread's MessageSink for as long as it lives; null leaves
// it as it is.
class MessagesTo {
  public:
    explicit MessagesTo(std::FILE* pSink) : set(pSink != nullptr) {
        if (set) {
            SetMessageSink(pSink);
        }
    }
    ~MessagesTo() {
        if (set) {
            SetMessageSink(nullptr);
        }
    }
    MessagesTo(const MessagesTo&) = delete;
    MessagesTo& operator=(const MessagesTo&) = delete;

  private:
    bool set;
};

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

std::int16_t RunTree(int argc, char** argv, const TreeRequest& tree, const ProjectRequest& project,
                     Config config) {
    const bool showDiff = tree.showDiff == True;
    // With -diff standard output carries the diff alone: every message goes
    // to standard error, the formatter's and the configuration reader's too.
    std::FILE* const pMessages = showDiff ? stderr : stdout;
    MessagesTo messagesTo(showDiff ? stderr : nullptr);
    if (DirectivesAmongPaths(argv + tree.firstPath, argc - tree.firstPath, pMessages) ||
        !ReadConfiguration(config)) {
        return -1;
    }
    // The closing count follows the setting; nothing else of the usual
    // dialogue is ever shown in this mode. A project file's settings are the
    // settings of its sources, not of the run: they do not drop the count.
    const bool showCount = config.programOutput == True;
    config.programOutput = False;
    const bool checkOnly = tree.checkOnly == True || showDiff;

    TreeList list;
    if (!WalkPaths(argv + tree.firstPath, argc - tree.firstPath, list)) {
        std::fprintf(pMessages, "%s", kMemoryFailure);
        return -1;
    }
    const std::size_t count = list.count();
    Plans plans;
    ProjectSettings projects(config, argc, argv);
    const bool searchProjects = pConfig == nullptr && project.noProject == False;
    if (!plans.make(count)) {
        std::fprintf(pMessages, "%s", kMemoryFailure);
        return -1;
    }
    switch (PlanEntries(list, config, searchProjects ? &projects : nullptr, showDiff, plans)) {
        case PlanMade:
            break;
        case PlanUnusable:
            return -1;  // the project files have said why
        case PlanNoMemory:
            std::fprintf(pMessages, "%s", kMemoryFailure);
            return -1;
    }
    for (std::size_t index = 0; index < count; ++index) {
        plans[index].pLineRanges = tree.pLineRanges;
    }
    // With -git every repository is asked before any file is touched: git
    // missing, a commit it does not know or a failure of git ends the run.
    GitChanges changes;
    if (tree.pGitRevision != nullptr) {
        switch (changes.find(tree.pGitRevision, list, plans, pMessages)) {
            case GitRangesFound::Found:
                break;
            case GitRangesFound::Failed:
                return -1;
            case GitRangesFound::NoMemory:
                std::fprintf(pMessages, "%s", kMemoryFailure);
                return -1;
        }
    }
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
        std::fprintf(pMessages, "%s", kMemoryFailure);
        return -1;
    }
    if (!checkOnly) {
        ReplaceFile::RemoveOnSignals();
    }

    TreeJobs jobs(list, pResults, pFinished, plans.get(), changes.get(), checkOnly, showDiff);
    jobs.spreadOver(jobCount);
    // One job is this thread's, in walk order, each file reported as soon as
    // it is done: no other thread to hand each file over to and wake.
    const bool alone = jobCount == 1;
    const int started = alone ? 0 : StartJobs(jobs, pThreads, jobCount);
    if (started == 0 && !alone) {
        jobs.work();
    }
    ProgressLine progress(count, pMessages);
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
        const GitFileChange* pChange = changes.at(index);
        const bool named = pChange != nullptr && (pChange->change == GitChange::Untracked ||
                                                  pChange->change == GitChange::NoRepository);
        const bool quiet =
            list.at(index).finding == SourceFile &&
            (list.at(index).duplicate ||
             (result.outcome == Unchanged && plans[index].diffProblem == NameFits && !named));
        if (!quiet) {
            progress.erase();
        }
        Report(list.at(index), plans[index], pChange, result, checkOnly, pMessages, tally);
        progress.show(finished > index + 1 ? finished : index + 1);
    }
    progress.erase();
    for (int index = 0; index < started; ++index) {
        pThreads[index].join();
    }
    // A diff cut short by a full disk must not pass for the whole of it.
    if (showDiff && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
        std::fprintf(pMessages, "%s", kWriteFailure);
        ++tally.errors;
    }
    if (showCount) {
        std::fprintf(pMessages, "%lu files, %lu changed, %lu refused, %lu errors", tally.files,
                     tally.changed, tally.refused, tally.errors);
        if (tally.generated > 0) {
            std::fprintf(pMessages, ", %lu generated", tally.generated);
        }
        std::fputc('\n', pMessages);
    }
    for (std::size_t index = 0; index < count; ++index) {
        delete[] pResults[index].pDetail;
        delete[] pResults[index].pDiff;
    }
    delete[] pResults;
    delete[] pFinished;
    delete[] pThreads;
    return tally.status(checkOnly);
}
