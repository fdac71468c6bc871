// The plan of each entry of a run in place, made before the first file is
// formatted: its settings, its name in a diff, and with -git its change since
// the commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "formatter/tree/git_ranges.h"
#include "formatter/tree/tree_walk.h"
#include "settings/config.h"
#include "settings/project_settings.h"

namespace entry_plans {

// Why a file cannot be named in a diff, which then leaves it out.
enum DiffNameProblem : std::int16_t {
    NameFits,        // pDiffName holds its name
    OutsideFolder,   // the file is not below the current folder
    NameBreaksDiff,  // its name holds a tab or a line end, which end a name in a diff
};

// What the run knows of an entry before it is formatted.
struct EntryPlan {
    const Config* pSettings = nullptr;  // the file's settings (its project file's or the run's)
    char* pDiffName = nullptr;          // new[]: with -diff, the path from the current folder
    DiffNameProblem diffProblem = NameFits;
    // The input lines the file may change (Config::pLineRanges), or null for
    // all of them.
    const LineRanges* pLineRanges = nullptr;
};

// The plan of each entry, in walk order; owns the diff names.
class Plans {
  public:
    Plans() = default;
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
    ~Plans() {
        for (std::size_t index = 0; index < used; ++index) {
            delete[] pPlans[index].pDiffName;
        }
        delete[] pPlans;
    }

    bool make(std::size_t count) {
        pPlans = new (std::nothrow) EntryPlan[count > 0 ? count : 1];
        used = pPlans != nullptr ? count : 0;
        return pPlans != nullptr;
    }
    EntryPlan& operator[](std::size_t index) { return pPlans[index]; }
    const EntryPlan* get() const { return pPlans; }

  private:
    EntryPlan* pPlans = nullptr;
    std::size_t used = 0;
};

enum PlanResult : std::int16_t { PlanMade, PlanUnusable, PlanNoMemory };

// With -git, the change of each entry since the commit; owns them.
class GitChanges {
  public:
    GitChanges() = default;
    GitChanges(const GitChanges&) = delete;
    GitChanges& operator=(const GitChanges&) = delete;
    ~GitChanges() { delete[] pChanges; }

    // Asks git about every file of the list that is to be formatted. Failed
    // (said why on pMessages) and NoMemory leave nothing to go on.
    GitRangesFound find(const char* pRevision, const TreeList& list, const Plans& plans,
                        std::FILE* pMessages) {
        const std::size_t count = list.count();
        // No list comes near this; the bound keeps the size of the array
        // from wrapping around.
        if (count > PTRDIFF_MAX / sizeof(GitFileChange) / 2) {
            return GitRangesFound::NoMemory;
        }
        pChanges = new (std::nothrow) GitFileChange[count > 0 ? count : 1];
        const char** ppPaths = new (std::nothrow) const char*[count > 0 ? count : 1];
        if (pChanges == nullptr || ppPaths == nullptr) {
            delete[] ppPaths;
            return GitRangesFound::NoMemory;
        }
        for (std::size_t index = 0; index < count; ++index) {
            const TreeEntry& entry = list.at(index);
            const bool asked = entry.finding == SourceFile && !entry.duplicate &&
                               plans.get()[index].diffProblem == NameFits;
            ppPaths[index] = asked ? entry.pPath : nullptr;
        }
        const GitRangesFound found = FindGitRanges(pRevision, ppPaths, count, pChanges, pMessages);
        delete[] ppPaths;
        return found;
    }
    // Null without -git.
    const GitFileChange* get() const { return pChanges; }
    const GitFileChange* at(std::size_t index) const {
        return pChanges != nullptr ? &pChanges[index] : nullptr;
    }

  private:
    GitFileChange* pChanges = nullptr;  // new[]
};

// Plans every file of the list before the first is formatted: its settings,
// from pProjects (null: the run's settings for all), and with showDiff its
// name in the diff. Every project file that applies is read here, and each
// with errors has printed them; PlanUnusable then, after all were read.
PlanResult PlanEntries(const TreeList& list, const Config& settings, ProjectSettings* pProjects,
                       bool showDiff, Plans& plans);

}  // namespace entry_plans
