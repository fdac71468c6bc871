// Folder paths: the folder in the file system that holds a path, and a path
// written relative to a folder above it. They find the project file of a
// source and name a file in a diff.
#pragma once

// The absolute path, free of symbolic links, "." and "..", of the folder that
// holds pPath: its part before the last "/" ("/" itself for a name right
// under the root), or the current folder when it has no "/". When that folder
// does not exist, the nearest folder above it that does, since a folder that
// is not there holds nothing. The result is new[], for the caller to release.
// Null when no folder resolves at all (the current folder was removed), and
// also when memory ran out, which sets noMemory.
char* ResolvedFolderOf(const char* pPath, bool& noMemory);

// The current folder as ResolvedFolderOf gives it, new[]; null as there.
char* ResolvedCurrentFolder(bool& noMemory);

// The rest of pPath after pFolder and "/", when pPath lies below pFolder (both
// absolute and resolved); "" when it is pFolder itself; null otherwise. The
// result points into pPath.
const char* PathBelow(const char* pPath, const char* pFolder);

// What follows the last "/" of pPath, or pPath itself without one; points
// into pPath.
const char* NamePart(const char* pPath);
