/*
 * Finds a repository by trying ".git" in a folder and then in each one above it, and compares
 * folders as byte lengths of longer paths, without copying them.
 */
#include "formatter/tree/git_repository.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "common/copy_text.h"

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
        // The copied NUL ends the shorter path; the buffer fits the longest, tried first.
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
        // Drops the last name and its slash: "/a/b" goes from length 4 to 2, then 1, the root.
        while (length > 1 && pFolder[length - 1] != '/') {
            --length;
        }
        length = length > 1 ? length - 1 : 1;
    }
}

std::size_t FolderLength(const char* pPath) {
    const char* pSlash = std::strrchr(pPath, '/');
    return pSlash != nullptr ? static_cast<std::size_t>(pSlash - pPath) : 0;
}

bool FolderWithin(const char* pInner, std::size_t innerLength, const char* pOuter,
                  std::size_t outerLength) {
    if (outerLength == 0) {
        return true;
    }
    // The byte after the shared prefix must be a slash, so "src/ab" is not within "src/a".
    return innerLength >= outerLength && std::memcmp(pInner, pOuter, outerLength) == 0 &&
           (innerLength == outerLength || pInner[outerLength] == '/');
}
