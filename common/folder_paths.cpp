#include "common/folder_paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/copy_text.h"

namespace {

// Resolves pFolder (length bytes of it), or the nearest folder above it that
// exists; the folders above a relative path end at the current one.
char* ResolveUpward(const char* pFolder, std::size_t length, bool& noMemory) {
    noMemory = false;
    char* pTried = CopyOf(pFolder, length);
    if (pTried == nullptr) {
        noMemory = true;
        return nullptr;
    }
    char resolved[PATH_MAX];
    for (;;) {
        if (realpath(pTried, resolved) != nullptr) {
            delete[] pTried;
            char* pResult = CopyOf(resolved, std::strlen(resolved));
            noMemory = pResult == nullptr;
            return pResult;
        }
        // One folder up, lexically: what is missing holds nothing, and a
        // folder above it may still exist.
        char* pSlash = std::strrchr(pTried, '/');
        if (pSlash == nullptr) {
            const bool atCurrent = std::strcmp(pTried, ".") == 0;
            delete[] pTried;
            if (atCurrent) {
                return nullptr;
            }
            return ResolveUpward(".", 1, noMemory);
        }
        if (pSlash == pTried) {
            if (pTried[1] == '\0') {
                delete[] pTried;
                return nullptr;  // not even the root resolves
            }
            pSlash[1] = '\0';
        } else {
            *pSlash = '\0';
        }
    }
}

}  // namespace

char* ResolvedFolderOf(const char* pPath, bool& noMemory) {
    const char* pSlash = std::strrchr(pPath, '/');
    if (pSlash == nullptr) {
        return ResolveUpward(".", 1, noMemory);
    }
    const std::size_t length = pSlash == pPath ? 1 : static_cast<std::size_t>(pSlash - pPath);
    return ResolveUpward(pPath, length, noMemory);
}

char* ResolvedCurrentFolder(bool& noMemory) {
    return ResolveUpward(".", 1, noMemory);
}

const char* PathBelow(const char* pPath, const char* pFolder) {
    if (std::strcmp(pFolder, "/") == 0) {
        return pPath[0] == '/' ? pPath + 1 : nullptr;
    }
    const std::size_t length = std::strlen(pFolder);
    if (std::strncmp(pPath, pFolder, length) != 0) {
        return nullptr;
    }
    if (pPath[length] == '\0') {
        return pPath + length;
    }
    return pPath[length] == '/' ? pPath + length + 1 : nullptr;
}

const char* NamePart(const char* pPath) {
    const char* pSlash = std::strrchr(pPath, '/');
    return pSlash != nullptr ? pSlash + 1 : pPath;
}
