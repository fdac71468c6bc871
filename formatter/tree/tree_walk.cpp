#include "formatter/tree/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char* const kSourceSuffixes[] = {".c",   ".cc",  ".cpp", ".cxx", ".c++", ".h",  ".hh",
                                       ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tcc"};

// A growing array of new[] names, for one folder's listing.
class NameList {
  public:
    NameList() = default;
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    ~NameList() {
        for (std::size_t index = 0; index < used; ++index) {
            delete[] pNames[index];
        }
        delete[] pNames;
    }

    bool add(const char* pName) {
        if (used == capacity) {
            const std::size_t grown = capacity == 0 ? 64 : capacity * 2;
            char** pBigger = new (std::nothrow) char*[grown];
            if (pBigger == nullptr) {
                return false;
            }
            if (used > 0) {
                std::memcpy(pBigger, pNames, used * sizeof(char*));
            }
            delete[] pNames;
            pNames = pBigger;
            capacity = grown;
        }
        const std::size_t length = std::strlen(pName);
        char* pCopy = new (std::nothrow) char[length + 1];
        if (pCopy == nullptr) {
            return false;
        }
        std::memcpy(pCopy, pName, length + 1);
        pNames[used++] = pCopy;
        return true;
    }

    void sort() {
        std::sort(pNames, pNames + used, [](const char* pLeft, const char* pRight) {
            return std::strcmp(pLeft, pRight) < 0;
        });
    }

    std::size_t count() const { return used; }
    const char* at(std::size_t index) const { return pNames[index]; }

  private:
    char** pNames = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
};

// A new text: pFolder, "/" (unless it ends with one already) and pName.
char* JoinPath(const char* pFolder, const char* pName, std::size_t& length) {
    const std::size_t folderLength = std::strlen(pFolder);
    const std::size_t nameLength = std::strlen(pName);
    const bool slash = folderLength == 0 || pFolder[folderLength - 1] != '/';
    length = folderLength + (slash ? 1 : 0) + nameLength;
    char* pPath = new (std::nothrow) char[length + 1];
    if (pPath == nullptr) {
        return nullptr;
    }
    std::memcpy(pPath, pFolder, folderLength);
    if (slash) {
        pPath[folderLength] = '/';
    }
    std::memcpy(pPath + length - nameLength, pName, nameLength + 1);
    return pPath;
}

bool WalkFolder(const char* pFolder, TreeList& list);

// One name found in a folder: a folder to walk, a source file to take, a
// FIFO, socket or device with a source's name to report as a named one is,
// or something to pass over (a symbolic link, a folder whose name begins
// with ".", a name of another suffix).
bool TakeFound(const char* pFolder, const char* pName, TreeList& list) {
    std::size_t length = 0;
    char* pPath = JoinPath(pFolder, pName, length);
    if (pPath == nullptr) {
        return false;
    }
    bool kept = true;
    struct stat info;
    if (lstat(pPath, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            kept = pName[0] == '.' || WalkFolder(pPath, list);
        } else if (S_ISREG(info.st_mode) && IsSourceName(pName)) {
            kept = list.add(pPath, length, SourceFile, 0, false);
            if (kept) {
                list.at(list.count() - 1).device = info.st_dev;
                list.at(list.count() - 1).inode = info.st_ino;
            }
        } else if (!S_ISLNK(info.st_mode) && IsSourceName(pName)) {
            kept = list.add(pPath, length, NotRegularFile, 0, false);
        }
    }
    // A name gone between the listing and the look is passed over, as if the
    // listing had come a moment later.
    delete[] pPath;
    return kept;
}

bool WalkFolder(const char* pFolder, TreeList& list) {
    DIR* pDir = opendir(pFolder);
    if (pDir == nullptr) {
        return list.add(pFolder, std::strlen(pFolder), FolderUnread, errno, false);
    }
    NameList names;
    bool kept = true;
    errno = 0;
    while (dirent* pEntry = readdir(pDir)) {
        const char* pName = pEntry->d_name;
        if (std::strcmp(pName, ".") == 0 || std::strcmp(pName, "..") == 0) {
            continue;
        }
        if (!names.add(pName)) {
            kept = false;
            break;
        }
    }
    const int readError = errno;
    closedir(pDir);
    if (!kept) {
        return false;
    }
    if (readError != 0) {
        return list.add(pFolder, std::strlen(pFolder), FolderUnread, readError, false);
    }
    names.sort();
    for (std::size_t index = 0; index < names.count(); ++index) {
        if (!TakeFound(pFolder, names.at(index), list)) {
            return false;
        }
    }
    return true;
}

// A named path: a symbolic link is followed, a folder walked, and a file of
// any name taken; anything else is reported.
bool TakeNamed(const char* pPath, TreeList& list) {
    const std::size_t length = std::strlen(pPath);
    struct stat info;
    if (stat(pPath, &info) != 0) {
        return list.add(pPath, length, NotFound, errno, true);
    }
    if (S_ISDIR(info.st_mode)) {
        return WalkFolder(pPath, list);
    }
    if (!S_ISREG(info.st_mode)) {
        return list.add(pPath, length, NotRegularFile, 0, true);
    }
    if (!list.add(pPath, length, SourceFile, 0, true)) {
        return false;
    }
    list.at(list.count() - 1).device = info.st_dev;
    list.at(list.count() - 1).inode = info.st_ino;
    return true;
}

// Marks every file entry whose file an earlier entry names already: formatted
// twice at once, one job's rename could undo the other's. The entries are
// ordered by identity, then by place, so the first of each group is kept.
bool MarkDuplicates(TreeList& list) {
    const std::size_t count = list.count();
    if (count < 2) {
        return true;
    }
    std::size_t* pOrder = new (std::nothrow) std::size_t[count];
    if (pOrder == nullptr) {
        return false;
    }
    std::size_t files = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (list.at(index).finding == SourceFile) {
            pOrder[files++] = index;
        }
    }
    // In place: std::sort takes no memory of its own.
    std::sort(pOrder, pOrder + files, [&list](std::size_t left, std::size_t right) {
        const TreeEntry& a = list.at(left);
        const TreeEntry& b = list.at(right);
        if (a.device != b.device) {
            return a.device < b.device;
        }
        return a.inode != b.inode ? a.inode < b.inode : left < right;
    });
    for (std::size_t at = 1; at < files; ++at) {
        const TreeEntry& before = list.at(pOrder[at - 1]);
        TreeEntry& entry = list.at(pOrder[at]);
        if (entry.device == before.device && entry.inode == before.inode) {
            entry.duplicate = true;
        }
    }
    delete[] pOrder;
    return true;
}

}  // namespace

TreeList::~TreeList() {
    for (std::size_t index = 0; index < used; ++index) {
        delete[] pEntries[index].pPath;
    }
    delete[] pEntries;
}

bool TreeList::add(const char* pPath, std::size_t length, WalkFinding finding, int errorNumber,
                   bool named) {
    if (used == capacity) {
        const std::size_t grown = capacity == 0 ? 256 : capacity * 2;
        TreeEntry* pBigger = new (std::nothrow) TreeEntry[grown];
        if (pBigger == nullptr) {
            return false;
        }
        for (std::size_t index = 0; index < used; ++index) {
            pBigger[index] = pEntries[index];
        }
        delete[] pEntries;
        pEntries = pBigger;
        capacity = grown;
    }
    char* pCopy = new (std::nothrow) char[length + 1];
    if (pCopy == nullptr) {
        return false;
    }
    std::memcpy(pCopy, pPath, length);
    pCopy[length] = '\0';
    TreeEntry& entry = pEntries[used++];
    entry = TreeEntry();
    entry.pPath = pCopy;
    entry.finding = finding;
    entry.errorNumber = errorNumber;
    entry.named = named;
    return true;
}

bool IsSourceName(const char* pName) {
    const char* pDot = std::strrchr(pName, '.');
    if (pDot == nullptr || pDot == pName) {
        return false;
    }
    for (const char* pSuffix : kSourceSuffixes) {
        if (std::strcmp(pDot, pSuffix) == 0) {
            return true;
        }
    }
    return false;
}

bool WalkPaths(char* const* pPaths, int count, TreeList& list) {
    for (int index = 0; index < count; ++index) {
        if (!TakeNamed(pPaths[index], list)) {
            return false;
        }
    }
    return MarkDuplicates(list);
}
