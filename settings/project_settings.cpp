/*
 * Finds the settings for a source by climbing from its resolved folder until a project file, a
 * repository top or the root ends the search. settingsFor() first tries the folder text of the
 * previous source, then projectForFolder(), which asks the slot table before it looks at the disk
 * and afterwards records the answer for the folders it passed. Files that were read live in
 * ppProjects, and the rest of the code passes them around as indexes, with -1 for no project file
 * and -2 for exhausted memory.
 */
#include "settings/project_settings.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <new>

#include "common/copy_text.h"
#include "common/folder_paths.h"
#include "settings/command_line.h"
#include "settings/config_file.h"

const char kProjectFileName[] = ".kemptcpp";

struct ProjectSettings::ProjectFile {
    char* pName = nullptr;  // new[], as messages show it
    Config settings{};
    bool usable = false;

    ProjectFile() = default;
    ProjectFile(const ProjectFile&) = delete;
    ProjectFile& operator=(const ProjectFile&) = delete;
    ~ProjectFile() { delete[] pName; }
};

struct ProjectSettings::FolderSlot {
    char* pFolder;  // new[], resolved; null: the slot is free
    std::uint64_t hash;
    std::int32_t project;  // index into ppProjects, -1 for none
};

namespace {

// FNV-1a over the bytes. The cast keeps bytes above 127 from being sign-extended into the upper
// half of the hash where char is signed.
std::uint64_t HashOf(const char* pText, std::size_t length) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t index = 0; index < length; ++index) {
        hash = (hash ^ static_cast<unsigned char>(pText[index])) * 1099511628211ull;
    }
    return hash;
}

// pFolder (length bytes, resolved) and pName below it, into pPath (room for
// PATH_MAX + 64 bytes); the root has no "/" of its own before the name.
void PathIn(const char* pFolder, std::size_t length, const char* pName, char* pPath) {
    std::memcpy(pPath, pFolder, length);
    std::size_t at = length;
    if (!(length == 1 && pFolder[0] == '/')) {
        pPath[at++] = '/';
    }
    std::strcpy(pPath + at, pName);
}

bool Exists(const char* pPath) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as existing. Any
    // failure, a denied folder included, counts as absent.
    return lstat(pPath, &info) == 0;
}

}  // namespace

ProjectSettings::ProjectSettings(const Config& settings, int argc, char** argv)
    : commandLine(settings), argumentCount(argc), ppArguments(argv) {
    bool noMemory = false;
    // noMemory is not looked at here: without a current folder, readProject() just shows the whole
    // path in place of the short one.
    pCurrentFolder = ResolvedCurrentFolder(noMemory);
}

ProjectSettings::~ProjectSettings() {
    for (std::int32_t index = 0; index < projectCount; ++index) {
        delete ppProjects[index];
    }
    delete[] ppProjects;
    for (std::size_t index = 0; index < slotCount; ++index) {
        delete[] pSlots[index].pFolder;
    }
    delete[] pSlots;
    delete[] pLastFolder;
    delete[] pCurrentFolder;
}

ProjectSettings::Found ProjectSettings::settingsFor(const char* pPath, const Config*& pSettings,
                                                    const char*& pProjectName) {
    pSettings = nullptr;
    pProjectName = nullptr;
    const char* pSlash = std::strrchr(pPath, '/');
    // The length is 0 for "a.cpp", 1 for "/a.cpp" (the root keeps its slash) and 3 for
    // "src/a.cpp".
    const std::size_t folderLength =
        pSlash == nullptr ? 0 : (pSlash == pPath ? 1 : static_cast<std::size_t>(pSlash - pPath));
    // The text is compared as written, without resolving it. Two spellings of one folder miss each
    // other here and meet in the slot table once resolved.
    if (pLastFolder != nullptr && std::strlen(pLastFolder) == folderLength &&
        std::strncmp(pLastFolder, pPath, folderLength) == 0) {
        return resultOf(lastProject, pSettings, pProjectName);
    }
    bool noMemory = false;
    char* pResolved = ResolvedFolderOf(pPath, noMemory);
    if (noMemory) {
        return NoMemory;
    }
    std::int32_t project = -1;  // no folder resolves at all: nothing to look in
    if (pResolved != nullptr) {
        project = projectForFolder(pResolved);
        delete[] pResolved;
        if (project == -2) {
            return NoMemory;
        }
    }
    // The old text goes first: if the copy fails, pLastFolder is null and the next call does not
    // use a lastProject that belongs to another folder.
    delete[] pLastFolder;
    pLastFolder = CopyOf(pPath, folderLength);
    if (pLastFolder == nullptr) {
        return NoMemory;
    }
    lastProject = project;
    return resultOf(project, pSettings, pProjectName);
}

ProjectSettings::Found ProjectSettings::resultOf(std::int32_t project, const Config*& pSettings,
                                                 const char*& pProjectName) {
    if (project < 0) {
        pSettings = &commandLine;
        return CommandLine;
    }
    const ProjectFile& file = *ppProjects[project];
    if (!file.usable) {
        // Both pointers stay null here, as settingsFor() cleared them.
        return Unusable;
    }
    // This address stays good while ppProjects grows, because the array holds pointers and the
    // records themselves do not move.
    pSettings = &file.settings;
    pProjectName = file.pName;
    return Project;
}

std::int32_t ProjectSettings::projectForFolder(char* pFolder) {
    // The folders looked at on the way up, by their length: each is the
    // start of pFolder, and each leads to what the search finds.
    std::size_t length = std::strlen(pFolder);
    // One more than the number of slashes is enough: "/a/b" has two and is searched at lengths 4,
    // 2 and 1.
    std::size_t depth = 1;
    for (std::size_t index = 0; index < length; ++index) {
        depth += pFolder[index] == '/' ? 1 : 0;
    }
    std::size_t* pVisited = new (std::nothrow) std::size_t[depth];
    if (pVisited == nullptr) {
        return -2;
    }
    std::size_t visited = 0;
    std::int32_t project = -1;
    char path[PATH_MAX + 64];
    for (;;) {
        // A known folder already carries the answer for the folders above it, so the climb ends
        // here even when that answer is -1.
        const FolderSlot* pKnown = slotFor(pFolder, length, HashOf(pFolder, length));
        if (pKnown != nullptr && pKnown->pFolder != nullptr) {
            project = pKnown->project;
            break;
        }
        pVisited[visited++] = length;
        PathIn(pFolder, length, kProjectFileName, path);
        // This test comes before the one for .git, so that a project file at the top of a
        // repository still counts.
        if (Exists(path)) {
            project = readProject(pFolder, length);
            break;
        }
        // The top of a repository ends the search, whether .git is a folder
        // or the file of a worktree.
        PathIn(pFolder, length, ".git", path);
        if (Exists(path) || length == 1) {
            break;
        }
        // Drops the last name and its slash: "/a/b" goes from length 4 to 3 here and to 2 below.
        // From "/a" the loop stops at 1, which is the root.
        while (length > 1 && pFolder[length - 1] != '/') {
            --length;
        }
        length = length > 1 ? length - 1 : 1;  // the root keeps its "/"
    }
    // An answer of -1 is remembered as well, but -2 is not, so a later source in these folders
    // searches again.
    for (std::size_t index = 0; index < visited && project != -2; ++index) {
        if (!remember(pFolder, pVisited[index], project)) {
            project = -2;
        }
    }
    delete[] pVisited;
    return project;
}

std::int32_t ProjectSettings::readProject(const char* pFolder, std::size_t folderLength) {
    // Room for the pointer is made before the file is read, so storing the finished record cannot
    // fail.
    if (projectCount == projectCapacity) {
        const std::int32_t grown = projectCapacity == 0 ? 8 : projectCapacity * 2;
        ProjectFile** ppBigger = new (std::nothrow) ProjectFile*[grown];
        if (ppBigger == nullptr) {
            return -2;
        }
        for (std::int32_t index = 0; index < projectCount; ++index) {
            ppBigger[index] = ppProjects[index];
        }
        delete[] ppProjects;
        ppProjects = ppBigger;
        projectCapacity = grown;
    }
    char path[PATH_MAX + 64];
    PathIn(pFolder, folderLength, kProjectFileName, path);
    const char* pBelow = pCurrentFolder != nullptr ? PathBelow(path, pCurrentFolder) : nullptr;
    const char* pShown = pBelow != nullptr ? pBelow : path;
    ProjectFile* pFile = new (std::nothrow) ProjectFile;
    if (pFile == nullptr) {
        return -2;
    }
    // pShown may point into path, which ends with this call, so the record needs a copy of its
    // own.
    pFile->pName = CopyOf(pShown, std::strlen(pShown));
    if (pFile->pName == nullptr) {
        delete pFile;
        return -2;
    }

    switch (ReadConfigFile(path, pFile->pName, pFile->settings)) {
        case ConfigFileRead::Read:
            // This runs after the file's lines are in, so that a directive on the command line
            // wins over the same setting in the file.
            ApplyCommandLineSettings(argumentCount, ppArguments, pFile->settings);
            pFile->usable = true;
            break;
        case ConfigFileRead::Unreadable:
        case ConfigFileRead::HasErrors:
            break;  // reported; every source that finds it gets Unusable
        case ConfigFileRead::NoMemory:
            delete pFile;
            return -2;
    }
    // An unusable file is stored too: its index is what lets later sources find the result without
    // reading it again.
    ppProjects[projectCount] = pFile;
    return projectCount++;
}

// Returns the slot that holds the folder, or the free slot where it belongs; null only while there
// is no table. The mask needs slotCount to be a power of two, and the loop ends because remember()
// keeps at least half of the slots free. A hash of 130 in 64 slots starts at slot 2. The pointer
// is good until the table grows.
ProjectSettings::FolderSlot* ProjectSettings::slotFor(const char* pFolder, std::size_t length,
                                                      std::uint64_t hash) {
    if (slotCount == 0) {
        return nullptr;
    }
    const std::size_t mask = slotCount - 1;
    for (std::size_t index = static_cast<std::size_t>(hash) & mask;; index = (index + 1) & mask) {
        FolderSlot& slot = pSlots[index];
        if (slot.pFolder == nullptr || (slot.hash == hash && std::strlen(slot.pFolder) == length &&
                                        std::memcmp(slot.pFolder, pFolder, length) == 0)) {
            return &slot;
        }
    }
}

bool ProjectSettings::remember(const char* pFolder, std::size_t length, std::int32_t project) {
    // Keeps the table at most half full: 64 slots take 32 folders, and the 33rd (66 > 64) doubles
    // it first.
    if (2 * (slotsUsed + 1) > slotCount) {
        const std::size_t grown = slotCount == 0 ? 64 : slotCount * 2;
        // The parentheses zero the slots, and a null pFolder is what marks one as free.
        FolderSlot* pBigger = new (std::nothrow) FolderSlot[grown]();
        if (pBigger == nullptr) {
            return false;
        }
        FolderSlot* pOld = pSlots;
        const std::size_t oldCount = slotCount;
        // slotFor() works on these two members, so they must name the new table before the old
        // entries are placed. The entries take their texts along, and just the old array is freed.
        pSlots = pBigger;
        slotCount = grown;
        for (std::size_t index = 0; index < oldCount; ++index) {
            if (pOld[index].pFolder != nullptr) {
                const std::size_t oldLength = std::strlen(pOld[index].pFolder);
                *slotFor(pOld[index].pFolder, oldLength, pOld[index].hash) = pOld[index];
            }
        }
        delete[] pOld;
    }
    const std::uint64_t hash = HashOf(pFolder, length);
    FolderSlot* pSlot = slotFor(pFolder, length, hash);
    if (pSlot->pFolder != nullptr) {
        return true;  // known already
    }
    // A failed copy leaves pFolder null, so the slot is still free and slotsUsed still right.
    pSlot->pFolder = CopyOf(pFolder, length);
    if (pSlot->pFolder == nullptr) {
        return false;
    }
    pSlot->hash = hash;
    pSlot->project = project;
    ++slotsUsed;
    return true;
}
