// ReplaceFile: a file's new contents are written to a temporary file in the
// target's own folder and renamed over the target in one step, so that the
// target is at every moment either as it was or wholly new, whatever happens
// to the run in between. Used for the named output file of a run and for
// every file a tree run changes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// A file as it was read: the same file while its device and inode are, and
// unchanged while its size and time of last change are too.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
};

// The identity stat() or fstat() found.
FileIdentity IdentityOf(const struct stat& info);

class ReplaceFile {
  public:
    // What open() made of the name.
    enum Outcome : std::int16_t {
        Failed = -1,  // nothing made; errno tells why
        Temporary,    // the temporary file is open for writing, see descriptor()
        Direct,       // no temporary file: the name is to be written directly
    };

    ReplaceFile() = default;
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;
    // Discards a temporary file that was not committed.
    ~ReplaceFile();

    // Prepares the replacement of the file pName names. A symbolic link is
    // followed to the file it names, and that file is the one replaced (the
    // link keeps pointing where it did); a name that does not exist yet is
    // made by the rename.
    //
    // When the target is a regular file or does not exist, creates a new
    // temporary file beside it, with the target's permission bits (those of a
    // new file for an absent target) and, where this process may set them,
    // its owner and group, and returns Temporary. When the target
    // is anything else (a device, a FIFO), the file standard output writes to,
    // or a symbolic link that leads nowhere, returns Direct: nothing is made,
    // and the caller opens pName itself, since a rename would not put the text
    // where it is meant to go. Returns Failed when the temporary file cannot
    // be made (a folder that cannot be written, a name too long), and for a
    // target or folder that is read-only (EACCES): one this process may not
    // write, or one without any write permission bit, which is respected also
    // where the process could write past it.
    //
    // pName is read during the call only. One open() per object.
    Outcome open(const char* pName);

    // The temporary file's descriptor, owned by this object, or -1 when none
    // is open. takeDescriptor() hands it over (to a stream that will close
    // it); the object then no longer closes it.
    int descriptor() const { return fileDescriptor; }
    int takeDescriptor();

    // Writes count bytes to the temporary file; false when a write failed
    // (errno tells why, ENOSPC for a full disk).
    bool write(const char* pBytes, std::size_t count);

    // Closes the descriptor if still held and renames the temporary file over
    // the target. False when closing or the rename failed (errno tells why);
    // the temporary file is then removed and the target is as it was. True
    // when no temporary file is held (nothing to do).
    bool commit();

    // What commitIfStill() did.
    enum Commit : std::int16_t {
        Committed,      // the new text is in place
        CommitFailed,   // closing or the rename failed (errno tells why); as commit()
        TargetChanged,  // the target is no longer the file read: left as it now is
    };

    // commit() for a target that must still be the file that was read: just
    // before the rename, the target is looked at again, and when it has been
    // removed, replaced by another file or written since (it no longer has
    // the identity `expected`), the temporary file is removed and the target
    // is left as it now is. Only the rename itself remains between the look
    // and the replacement.
    Commit commitIfStill(const FileIdentity& expected);

    // Closes the descriptor if still held and removes the temporary file; the
    // target stays as it was. Nothing happens when no temporary file is held.
    void discard();

    // For tests only: when set, called with the target's name right before
    // commitIfStill() looks at the target, so that a test can change it
    // there. Null in every run of the programs.
    static void (*pBeforeTargetCheck)(const char* pTarget);

    // Removes every temporary file of this process that is not yet committed
    // or discarded. Safe to call from a signal handler (it only unlinks), so
    // that a run stopped by a signal leaves no temporary file behind.
    static void DiscardAllFromSignal();

    // Makes SIGINT, SIGTERM and SIGHUP first remove the temporary files of
    // this process (DiscardAllFromSignal), then end it as the signal would
    // have. Signals the process ignores stay ignored.
    static void RemoveOnSignals();

  private:
    bool release(bool renameOver, const FileIdentity* pExpected = nullptr);

    // The names live in the object: opening the output of a run then takes
    // nothing from the heap, whose failures all come from the formatting.
    char tempName[PATH_MAX] = {};    // the temporary file; empty when none exists
    char targetName[PATH_MAX] = {};  // the resolved target
    int fileDescriptor = -1;
    int slot = -1;               // index in the table of temporary files a signal removes
    bool targetChanged = false;  // the last release() found the target changed
};

// The stream a run writes its named output file pName through: a stream on
// the temporary file of replacement (which must be fresh), or pName itself
// opened for writing where open() says Direct; null when neither can be had.
// The caller closes the stream, then commits or discards replacement. Signals
// that end the run remove the temporary file (RemoveOnSignals).
std::FILE* OpenReplacement(const char* pName, ReplaceFile& replacement);
