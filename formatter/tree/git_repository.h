// The repositories of a run: the one that holds a folder, the files each
// holds, and the folder parts of their paths.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

// The files of one repository: their paths from its top, sorted, each with
// the index of its change.
struct Repository {
    char* pTop = nullptr;             // new[]: resolved
    std::size_t* pMembers = nullptr;  // new[]: indices into the run's files
    std::size_t count = 0;
    std::size_t capacity = 0;

    bool add(std::size_t member) {
        if (count == capacity) {
            const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
            std::size_t* pBigger = new (std::nothrow) std::size_t[grown];
            if (pBigger == nullptr) {
                return false;
            }
            if (count > 0) {
                std::memcpy(pBigger, pMembers, count * sizeof(std::size_t));
            }
            delete[] pMembers;
            pMembers = pBigger;
            capacity = grown;
        }
        pMembers[count++] = member;
        return true;
    }
};

// The top of the repository that holds the resolved folder pFolder: the
// nearest folder at or above it with a ".git" entry, new[]; null when there
// is none, or when memory ran out, which sets noMemory.
char* RepositoryTop(const char* pFolder, bool& noMemory);

// The length of the folder part of pPath ("" for a name at the top).
std::size_t FolderLength(const char* pPath);

// Whether the folder pInner (innerLength bytes) is pOuter (outerLength
// bytes) or lies below it; every folder lies below the top ("", 0).
bool FolderWithin(const char* pInner, std::size_t innerLength, const char* pOuter,
                  std::size_t outerLength);
