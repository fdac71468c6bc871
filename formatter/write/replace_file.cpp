#include "formatter/write/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "common/write_all.h"

namespace {

// The temporary files not yet committed or discarded, for the signal handler.
// Far more than the jobs a run starts; a file that finds no free slot is
// still made, and only a signal would leave it behind.
constexpr int kSlots = 512;
std::atomic<const char*> pendingNames[kSlots];

int ClaimSlot(const char* pName) {
    for (int index = 0; index < kSlots; ++index) {
        const char* pFree = nullptr;
        if (pendingNames[index].compare_exchange_strong(pFree, pName)) {
            return index;
        }
    }
    return -1;
}

// Numbers the temporary files of this process, so that jobs working in one
// folder at the same time never pick the same name.
std::atomic<unsigned long> nextNumber{0};

// Writes into pName (PATH_MAX bytes) the name of a temporary file in
// pTarget's folder, with the process id and a number:
// "<folder>/<name>.<pid>-<n>.kempt-tmp", or, when the target's own name is
// too long to add to, "<folder>/.kempt-<pid>-<n>.tmp". Neither ends like a
// source file, so no walk of the folder takes one for a source. False when
// the name does not fit.
bool TemporaryNameFor(const char* pTarget, char* pName) {
    const char* pSlash = std::strrchr(pTarget, '/');
    // The folder with its slash; nothing for the current folder.
    const int head = pSlash == nullptr ? 0 : static_cast<int>(pSlash - pTarget) + 1;
    const unsigned long number = nextNumber.fetch_add(1);
    static const long pid = static_cast<long>(getpid());
    // A name has at most NAME_MAX bytes; the tail adds fewer than 64.
    const int written =
        std::strlen(pTarget + head) + 64 <= NAME_MAX
            ? std::snprintf(pName, PATH_MAX, "%s.%ld-%lu.kempt-tmp", pTarget, pid, number)
            : std::snprintf(pName, PATH_MAX, "%.*s.kempt-%ld-%lu.tmp", head, pTarget, pid, number);
    return written > 0 && written < PATH_MAX;
}

// The permission bits a file made now gets: 0666 less the process's umask.
// umask can only be read by setting it, so it is set back at once.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// True when st is the file standard output writes to.
bool IsStandardOutput(const struct stat& target) {
    struct stat output;
    return fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == target.st_dev &&
           output.st_ino == target.st_ino;
}

// Set once a signal ends the run: no temporary file is made after it.
std::atomic<bool> ending{false};
// Threads making a temporary file at this moment.
std::atomic<int> making{0};

// Ends the run after removing its temporary files. A file being made on
// another thread right now is waited for (a little while at most), so that
// it is not made after the removal; the thread that makes it sees the run
// ending and makes no other. Only async-signal-safe calls.
void RemoveAndEnd(int signalNumber) {
    ending.store(true);
    for (int waits = 0; waits < 200 && making.load() > 0; ++waits) {
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    ReplaceFile::DiscardAllFromSignal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// A file is read-only when this process may not write it, or when no one
// may: the bits are kept to also for a process that could write past them
// (one run by root), since replacing the file would undo what they say.
bool IsReadOnly(const char* pPath, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || access(pPath, W_OK) != 0;
}

// The same for the folder of pPath, where the temporary file is made; only
// its bits are looked at, since a folder this process may not write fails
// the making of the temporary file already.
bool FolderIsReadOnly(const char* pPath) {
    const char* pSlash = std::strrchr(pPath, '/');
    char folder[PATH_MAX];
    if (pSlash == nullptr) {
        std::strcpy(folder, ".");
    } else {
        const int length = pSlash == pPath ? 1 : static_cast<int>(pSlash - pPath);
        std::snprintf(folder, sizeof folder, "%.*s", length, pPath);
    }
    struct stat info;
    return stat(folder, &info) == 0 && (info.st_mode & 0222) == 0;
}

// Whether the file at pPath still has the identity expected; false also when
// nothing is there any more.
bool StillTheFile(const char* pPath, const FileIdentity& expected) {
    struct stat info;
    if (lstat(pPath, &info) != 0) {
        return false;
    }
    const FileIdentity now = IdentityOf(info);
    return now.device == expected.device && now.inode == expected.inode &&
           now.size == expected.size && now.modified.tv_sec == expected.modified.tv_sec &&
           now.modified.tv_nsec == expected.modified.tv_nsec;
}

}  // namespace

void (*ReplaceFile::pBeforeTargetCheck)(const char* pTarget) = nullptr;

FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    return identity;
}

ReplaceFile::~ReplaceFile() {
    discard();
}

ReplaceFile::Outcome ReplaceFile::open(const char* pName) {
    struct stat link;
    const bool exists = lstat(pName, &link) == 0;
    if (!exists && errno != ENOENT) {
        return Failed;
    }
    mode_t mode = 0;
    uid_t owner = static_cast<uid_t>(-1);  // -1: left as made
    gid_t group = static_cast<gid_t>(-1);
    if (exists) {
        struct stat target = link;
        if (S_ISLNK(link.st_mode) && stat(pName, &target) != 0) {
            // A link that leads nowhere: opening the name makes the file it
            // names, and nothing is there to keep.
            return Direct;
        }
        if (!S_ISREG(target.st_mode) || IsStandardOutput(target)) {
            return Direct;
        }
        mode = target.st_mode & 07777;
        owner = target.st_uid;
        group = target.st_gid;
        // Only a link as the last part of the name needs resolving: a rename
        // through linked folders reaches the real folder anyway.
        if (S_ISLNK(link.st_mode)) {
            if (realpath(pName, targetName) == nullptr) {
                return Failed;
            }
        } else if (std::strlen(pName) < sizeof targetName) {
            std::strcpy(targetName, pName);
        } else {
            errno = ENAMETOOLONG;
            return Failed;
        }
        if (IsReadOnly(targetName, target)) {
            errno = EACCES;
            return Failed;
        }
    } else {
        mode = NewFileMode();
        if (std::strlen(pName) >= sizeof targetName) {
            errno = ENAMETOOLONG;
            return Failed;
        }
        std::strcpy(targetName, pName);
    }
    if (FolderIsReadOnly(targetName)) {
        errno = EACCES;
        return Failed;
    }
    // While a temporary file is being made, a signal that ends the run waits
    // for it (see RemoveAndEnd); once the run is ending, no more is made.
    making.fetch_add(1);
    if (ending.load()) {
        making.fetch_sub(1);
        errno = EINTR;
        return Failed;
    }
    // A name left by an earlier run of a process with the same id is never
    // reused: each try takes a new number. The signal handler sees a name
    // only while it is whole, from just before its file is made.
    int failure = EEXIST;
    for (int tries = 0; tries < 100 && fileDescriptor < 0 && failure == EEXIST; ++tries) {
        if (!TemporaryNameFor(targetName, tempName)) {
            failure = ENAMETOOLONG;
            break;
        }
        slot = ClaimSlot(tempName);
        // Made for the owner alone at first: the bits the target has may grant
        // less than writing needs, and the descriptor keeps the right to write.
        fileDescriptor = ::open(tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        failure = errno;
        if (fileDescriptor < 0 && slot >= 0) {
            pendingNames[slot].store(nullptr);
            slot = -1;
        }
    }
    making.fetch_sub(1);
    if (fileDescriptor < 0) {
        tempName[0] = '\0';
        errno = failure;
        return Failed;
    }
    // The owner and group go over too where this process may set them (as
    // root, or a group of its own); elsewhere the file becomes this user's,
    // as any editor's save would make it. Before the bits, since a change of
    // owner clears the set-user-ID bit.
    if (fchown(fileDescriptor, owner, group) != 0) {
        const int ignored = fchown(fileDescriptor, static_cast<uid_t>(-1), group);
        (void)ignored;
    }
    if (fchmod(fileDescriptor, mode) != 0) {
        const int failure = errno;
        discard();
        errno = failure;
        return Failed;
    }
    return Temporary;
}

int ReplaceFile::takeDescriptor() {
    const int handed = fileDescriptor;
    fileDescriptor = -1;
    return handed;
}

bool ReplaceFile::write(const char* pBytes, std::size_t count) {
    return WriteAll(fileDescriptor, pBytes, count);
}

bool ReplaceFile::commit() {
    return release(true);
}

ReplaceFile::Commit ReplaceFile::commitIfStill(const FileIdentity& expected) {
    if (release(true, &expected)) {
        return Committed;
    }
    return targetChanged ? TargetChanged : CommitFailed;
}

void ReplaceFile::discard() {
    const int saved = errno;
    release(false);
    errno = saved;
}

// Both ends of a replacement: the descriptor is closed first (a close can
// report a write that failed late, as on some network file systems), then
// the temporary file is renamed over the target or removed. With pExpected,
// the target is looked at last before the rename.
bool ReplaceFile::release(bool renameOver, const FileIdentity* pExpected) {
    targetChanged = false;
    if (tempName[0] == '\0') {
        return true;
    }
    bool done = true;
    if (fileDescriptor >= 0) {
        done = ::close(fileDescriptor) == 0;
        fileDescriptor = -1;
    }
    if (renameOver && done && pExpected != nullptr) {
        if (pBeforeTargetCheck != nullptr) {
            pBeforeTargetCheck(targetName);
        }
        targetChanged = !StillTheFile(targetName, *pExpected);
        done = !targetChanged;
    }
    if (renameOver && done) {
        done = std::rename(tempName, targetName) == 0;
    } else {
        done = done && !renameOver;
    }
    if (!renameOver || !done) {
        const int saved = errno;
        ::unlink(tempName);
        errno = saved;
    }
    if (slot >= 0) {
        pendingNames[slot].store(nullptr);
        slot = -1;
    }
    tempName[0] = '\0';
    return done;
}

void ReplaceFile::DiscardAllFromSignal() {
    for (int index = 0; index < kSlots; ++index) {
        const char* pName = pendingNames[index].load();
        if (pName != nullptr) {
            ::unlink(pName);
        }
    }
}

void ReplaceFile::RemoveOnSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            std::signal(signalNumber, RemoveAndEnd);
        }
    }
}

std::FILE* OpenReplacement(const char* pName, ReplaceFile& replacement) {
    switch (replacement.open(pName)) {
        case ReplaceFile::Temporary: {
            std::FILE* pStream = fdopen(replacement.descriptor(), "w");
            if (pStream == nullptr) {
                replacement.discard();
                return nullptr;
            }
            replacement.takeDescriptor();
            ReplaceFile::RemoveOnSignals();
            return pStream;
        }
        case ReplaceFile::Direct:
            return std::fopen(pName, "w");
        case ReplaceFile::Failed:
            break;
    }
    return nullptr;
}
