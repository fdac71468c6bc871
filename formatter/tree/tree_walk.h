// TreeWalk: the list of files a run in place formats, made from the paths
// named after -in. A named file is taken whatever its name; a named folder is
// walked recursively, in sorted order, for C and C++ sources, past folders
// whose name begins with "." and without following symbolic links. What is
// no regular file is listed to be reported: a named path of any kind, and in
// a folder a FIFO, socket or device with a source's name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// What the walk found at one path.
enum WalkFinding : std::int16_t {
    SourceFile,      // a file to format
    NotFound,        // a named path that cannot be looked at (errorNumber tells why)
    FolderUnread,    // a folder that cannot be listed (errorNumber tells why)
    NotRegularFile,  // a named path that is neither a folder nor a regular file, or a FIFO,
                     // socket or device with a source's name found in a folder
};

struct TreeEntry {
    char* pPath = nullptr;  // new[]; as named, or the folder's path, "/" and the name found
    WalkFinding finding = SourceFile;
    int errorNumber = 0;
    bool named = false;      // named on the command line: a symbolic link is followed
    bool duplicate = false;  // the same file as an earlier entry: not formatted again
    dev_t device = 0;        // the file's identity, for SourceFile entries
    ino_t inode = 0;
};

// The entries in walk order; owns them and their paths.
class TreeList {
  public:
    TreeList() = default;
    TreeList(const TreeList&) = delete;
    TreeList& operator=(const TreeList&) = delete;
    ~TreeList();

    std::size_t count() const { return used; }
    TreeEntry& at(std::size_t index) { return pEntries[index]; }
    const TreeEntry& at(std::size_t index) const { return pEntries[index]; }

    // Appends an entry for a new copy of pPath (length bytes); false when
    // memory ran out (nothing is appended then).
    bool add(const char* pPath, std::size_t length, WalkFinding finding, int errorNumber,
             bool named);

  private:
    TreeEntry* pEntries = nullptr;  // new[]
    std::size_t used = 0;
    std::size_t capacity = 0;
};

// True for a name that ends in a C or C++ source suffix: .c .cc .cpp .cxx
// .c++ .h .hh .hpp .hxx .h++ .inl .ipp .tcc.
bool IsSourceName(const char* pName);

// Appends to list the entries for the count paths of pPaths, in their order,
// each folder's contents sorted by name (byte order), then marks every entry
// naming a file already listed as a duplicate. False when memory ran out.
bool WalkPaths(char* const* pPaths, int count, TreeList& list);
