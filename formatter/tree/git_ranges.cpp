#include "formatter/tree/git_ranges.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/copy_text.h"
#include "common/folder_paths.h"
#include "formatter/tree/git_call.h"
#include "formatter/tree/git_diff.h"
#include "formatter/tree/git_repository.h"

namespace {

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
