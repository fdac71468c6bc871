#include "formatter/tree/entry_plans.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "common/folder_paths.h"

namespace entry_plans {

namespace {

// The name of each file in a diff: its path from the current folder, by the
// folders as they are on disk (no "..", no "." and no symbolic link of a
// folder), as git apply and patch -p1 look for it when run from there. The
// folder of the last file is kept, since a walk lists a folder's files
// together.
class DiffNames {
  public:
    DiffNames() = default;
    DiffNames(const DiffNames&) = delete;
    DiffNames& operator=(const DiffNames&) = delete;
    ~DiffNames() {
        delete[] pCurrent;
        delete[] pLastWritten;
        delete[] pLastResolved;
    }

    // False when memory ran out; otherwise plan.pDiffName or plan.diffProblem
    // is set for pPath.
    bool name(const char* pPath, EntryPlan& plan) {
        bool noMemory = false;
        if (!currentKnown) {
            pCurrent = ResolvedCurrentFolder(noMemory);
            currentKnown = !noMemory;
            if (noMemory) {
                return false;
            }
        }
        const char* pName = NamePart(pPath);
        const std::size_t folderLength = static_cast<std::size_t>(pName - pPath);
        if (pLastWritten == nullptr || std::strlen(pLastWritten) != folderLength ||
            std::strncmp(pLastWritten, pPath, folderLength) != 0) {
            delete[] pLastWritten;
            delete[] pLastResolved;
            pLastResolved = ResolvedFolderOf(pPath, noMemory);
            pLastWritten = new (std::nothrow) char[folderLength + 1];
            if (noMemory || pLastWritten == nullptr) {
                return false;
            }
            std::memcpy(pLastWritten, pPath, folderLength);
            pLastWritten[folderLength] = '\0';
        }
        const char* pFolder = pCurrent != nullptr && pLastResolved != nullptr
                                  ? PathBelow(pLastResolved, pCurrent)
                                  : nullptr;
        if (pFolder == nullptr || *pName == '\0') {
            plan.diffProblem = OutsideFolder;
            return true;
        }
        if (std::strpbrk(pFolder, "\t\n\r") != nullptr ||
            std::strpbrk(pName, "\t\n\r") != nullptr) {
            plan.diffProblem = NameBreaksDiff;
            return true;
        }
        const std::size_t below = std::strlen(pFolder);
        const std::size_t nameLength = std::strlen(pName);
        plan.pDiffName = new (std::nothrow) char[below + 1 + nameLength + 1];
        if (plan.pDiffName == nullptr) {
            return false;
        }
        char* pTo = plan.pDiffName;
        if (below > 0) {
            std::memcpy(pTo, pFolder, below);
            pTo += below;
            *pTo++ = '/';
        }
        std::memcpy(pTo, pName, nameLength + 1);
        return true;
    }

  private:
    bool currentKnown = false;
    char* pCurrent = nullptr;       // new[]; null when the current folder cannot be had
    char* pLastWritten = nullptr;   // new[]: the folder part of the last path, as written
    char* pLastResolved = nullptr;  // new[]: that folder as it is on disk
};

}  // namespace

PlanResult PlanEntries(const TreeList& list, const Config& settings, ProjectSettings* pProjects,
                       bool showDiff, Plans& plans) {
    DiffNames names;
    bool unusable = false;
    for (std::size_t index = 0; index < list.count(); ++index) {
        const TreeEntry& entry = list.at(index);
        EntryPlan& plan = plans[index];
        plan.pSettings = &settings;
        if (entry.finding != SourceFile || entry.duplicate) {
            continue;
        }
        if (pProjects != nullptr) {
            const char* pProjectName = nullptr;
            switch (pProjects->settingsFor(entry.pPath, plan.pSettings, pProjectName)) {
                case ProjectSettings::CommandLine:
                case ProjectSettings::Project:
                    break;
                case ProjectSettings::Unusable:
                    unusable = true;
                    break;
                case ProjectSettings::NoMemory:
                    return PlanNoMemory;
            }
        }
        if (showDiff && !names.name(entry.pPath, plan)) {
            return PlanNoMemory;
        }
    }
    return unusable ? PlanUnusable : PlanMade;
}

}  // namespace entry_plans
