#include "formatter/tree/held_text.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "common/stream_buffer.h"
#include "common/write_all.h"

// The formatter writes a text in memory through a stream of the C library's
// own making that hands each full buffer to this object (fopencookie, in
// glibc). Elsewhere, and in the portable build, the text always goes to the
// scratch file, through a stream on it.
#if defined(__GLIBC__) && !defined(KEMPT_PORTABLE_STREAMS)
#define KEMPT_HELD_TEXT_COOKIE 1
#else
#define KEMPT_HELD_TEXT_COOKIE 0
#endif

namespace {

// The size of the reads from a file and of the blocks copied to a scratch
// file; also the first memory held for a text of unknown size.
constexpr std::size_t kChunk = 64 * 1024;

std::size_t PageSize() {
    static const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

#if KEMPT_HELD_TEXT_COOKIE
// The stream's write: what it hands over is kept, or the write fails, and
// the stream reports the failure like any other.
ssize_t WriteToHeld(void* pCookie, const char* pBytes, std::size_t count);
#endif

}  // namespace

// Reaches the private keep() for the stream's write.
struct HeldTextWriter {
    static bool Keep(HeldText& held, const char* pBytes, std::size_t count) {
        if (held.keep(pBytes, count)) {
            return true;
        }
        held.failed = true;
        held.failure = errno;
        return false;
    }
};

#if KEMPT_HELD_TEXT_COOKIE
namespace {
ssize_t WriteToHeld(void* pCookie, const char* pBytes, std::size_t count) {
    return HeldTextWriter::Keep(*static_cast<HeldText*>(pCookie), pBytes, count)
               ? static_cast<ssize_t>(count)
               : -1;
}
}  // namespace
#endif

HeldText::HeldText(std::size_t memoryBound, std::size_t expectedSize)
    : bound(memoryBound), firstSize(expectedSize > kChunk ? expectedSize : kChunk) {}

HeldText::~HeldText() {
    if (pWriter != nullptr) {
        std::fclose(pWriter);
    }
    if (pMapped != nullptr) {
        munmap(pMapped, used);
    }
    if (scratchFile != nullptr) {
        std::fclose(scratchFile);
    }
    delete[] pMemory;
    delete[] pReadBuffer;
}

// The text goes on in a scratch file, with what memory held so far.
bool HeldText::spill() {
    scratchFile = std::tmpfile();
    if (scratchFile == nullptr) {
        return false;
    }
    scratchDescriptor = fileno(scratchFile);
    if (used > 0 && !WriteAll(scratchDescriptor, pMemory, used)) {
        return false;
    }
    delete[] pMemory;
    pMemory = nullptr;
    capacity = 0;
    return true;
}

// Room in memory for needed bytes in all, at most bound.
bool HeldText::grow(std::size_t needed) {
    if (needed <= capacity) {
        return true;
    }
    std::size_t size = capacity == 0 ? firstSize : capacity;
    while (size < needed) {
        size *= 2;
    }
    size = size < bound ? size : bound;
    char* pBigger = new (std::nothrow) char[size];
    if (pBigger == nullptr) {
        errno = ENOMEM;
        return false;
    }
    if (used > 0) {
        std::memcpy(pBigger, pMemory, used);
    }
    delete[] pMemory;
    pMemory = pBigger;
    capacity = size;
    return true;
}

bool HeldText::keep(const char* pBytes, std::size_t count) {
    if (scratchFile == nullptr) {
        if (used + count <= bound) {
            if (!grow(used + count)) {
                return false;
            }
            std::memcpy(pMemory + used, pBytes, count);
            used += count;
            return true;
        }
        if (!spill()) {
            return false;
        }
    }
    if (!WriteAll(scratchDescriptor, pBytes, count)) {
        return false;
    }
    used += count;
    return true;
}

bool HeldText::readFrom(int descriptor, std::size_t sizeGuess) {
    if (bound == 0 || sizeGuess > bound) {
        if (scratchFile == nullptr && !spill()) {
            return false;
        }
    } else if (capacity == 0) {
        // One more than the size, to see the end at once.
        const std::size_t size = sizeGuess < bound ? sizeGuess + 1 : bound;
        pMemory = new (std::nothrow) char[size];
        if (pMemory == nullptr) {
            errno = ENOMEM;
            return false;
        }
        capacity = size;
    }
    char chunk[kChunk];
    for (;;) {
        // Into the memory held while there is room, else through the chunk.
        const bool direct = scratchFile == nullptr && used < capacity;
        const ssize_t got = direct ? ::read(descriptor, pMemory + used, capacity - used)
                                   : ::read(descriptor, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (direct) {
            used += static_cast<std::size_t>(got);
            if (used == capacity && capacity < bound && !grow(capacity + 1)) {
                return false;
            }
        } else if (!keep(chunk, static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

std::FILE* HeldText::openWriter() {
#if KEMPT_HELD_TEXT_COOKIE
    cookie_io_functions_t functions = {};
    functions.write = WriteToHeld;
    pWriter = fopencookie(this, "w", functions);
#else
    if (scratchFile == nullptr && !spill()) {
        return nullptr;
    }
    const int copy = dup(scratchDescriptor);
    pWriter = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (pWriter == nullptr && copy >= 0) {
        close(copy);
    }
#endif
    stream_buffer::TakeOverLocking(pWriter);
    return pWriter;
}

bool HeldText::closeWriter() {
    const bool closed = pWriter == nullptr || std::fclose(pWriter) == 0;
    const int closeError = errno;
    pWriter = nullptr;
#if !KEMPT_HELD_TEXT_COOKIE
    // The stream wrote past this object: the file tells how much.
    struct stat info;
    if (scratchFile != nullptr && fstat(scratchDescriptor, &info) == 0) {
        used = static_cast<std::size_t>(info.st_size);
    }
#endif
    if (failed) {
        errno = failure;
        return false;
    }
    errno = closeError;
    return closed;
}

bool HeldText::finish() {
    if (scratchFile == nullptr || used == 0) {
        pText = pMemory != nullptr && used > 0 ? pMemory : &emptyByte;
        return true;
    }
    void* pMapping = mmap(nullptr, used, PROT_READ, MAP_PRIVATE, scratchDescriptor, 0);
    if (pMapping == MAP_FAILED) {
        return false;
    }
    pMapped = pMapping;
    pText = static_cast<const char*>(pMapping);
    return true;
}

std::FILE* HeldText::openReader() {
    std::FILE* pReader = nullptr;
    if (scratchFile == nullptr) {
        // A stream over an empty block is allowed; its first read is the end.
        pReader = fmemopen(const_cast<char*>(pText), used, "r");
    } else {
        if (pReadBuffer == nullptr) {
            pReadBuffer = new (std::nothrow) char[kChunk];
        }
        const int copy = pReadBuffer != nullptr ? dup(scratchDescriptor) : -1;
        if (copy >= 0 && lseek(copy, 0, SEEK_SET) == 0) {
            pReader = fdopen(copy, "r");
        }
        if (pReader == nullptr && copy >= 0) {
            close(copy);
        }
        if (pReader != nullptr) {
            std::setvbuf(pReader, pReadBuffer, _IOFBF, kChunk);
        }
    }
    stream_buffer::TakeOverLocking(pReader);
    return pReader;
}

void HeldText::passed(std::size_t offset) {
    if (pMapped == nullptr) {
        return;
    }
    // A new read from the start lets go of its own pages from there.
    if (offset < letGo) {
        letGo = 0;
    }
    const std::size_t upTo = offset / PageSize() * PageSize();
    if (upTo > letGo) {
#if defined(MADV_DONTNEED)
        madvise(static_cast<char*>(pMapped) + letGo, upTo - letGo, MADV_DONTNEED);
#endif
        letGo = upTo;
    }
}

void HeldText::Passed(void* pContext, std::size_t offset) {
    static_cast<HeldText*>(pContext)->passed(offset);
}
