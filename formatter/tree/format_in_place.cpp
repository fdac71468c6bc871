#include "formatter/tree/format_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formatter/model/message_sink.h"
#include "formatter/process_file.h"
#include "formatter/write/replace_file.h"
#include "meaning/meaning_check.h"

namespace {

// The bytes of a file read whole, in a new[] block.
struct FileText {
    char* pBytes = nullptr;
    std::size_t length = 0;
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() { delete[] pBytes; }
};

// Reads the open file to its end, from a first guess of its size; a file that
// grows while it is read is read to where it ends then. False with errno set
// when a read failed, or with ENOMEM when memory ran out.
bool ReadWhole(int descriptor, std::size_t sizeGuess, FileText& text) {
    std::size_t capacity = sizeGuess + 1;  // one more, to see the end at once
    text.pBytes = new (std::nothrow) char[capacity];
    if (text.pBytes == nullptr) {
        errno = ENOMEM;
        return false;
    }
    for (;;) {
        if (text.length == capacity) {
            char* pBigger = new (std::nothrow) char[capacity * 2];
            if (pBigger == nullptr) {
                errno = ENOMEM;
                return false;
            }
            std::memcpy(pBigger, text.pBytes, text.length);
            delete[] text.pBytes;
            text.pBytes = pBigger;
            capacity *= 2;
        }
        const ssize_t got = read(descriptor, text.pBytes + text.length, capacity - text.length);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.length += static_cast<std::size_t>(got);
    }
}

// A new[] copy of count bytes as a text, or null.
char* TextOf(const char* pBytes, std::size_t count) {
    char* pText = new (std::nothrow) char[count + 1];
    if (pText != nullptr) {
        std::memcpy(pText, pBytes, count);
        pText[count] = '\0';
    }
    return pText;
}

// The formatted text of a file, and what the formatter said while making it.
// The streams are the C library's own memory streams, whose buffers it
// allocates with malloc; they are released here.
struct Formatted {
    char* pText = nullptr;
    std::size_t length = 0;
    char* pMessages = nullptr;
    std::size_t messagesLength = 0;
    std::int16_t result = -1;
    Formatted() = default;
    Formatted(const Formatted&) = delete;
    Formatted& operator=(const Formatted&) = delete;
    ~Formatted() {
        std::free(pText);
        std::free(pMessages);
    }
};

// Runs the formatter over text into memory. False when the streams could not
// be had (no memory); otherwise result holds what ProcessFile returned.
bool FormatText(const FileText& text, const Config& config, Formatted& formatted) {
    // A stream over an empty block is allowed; its first read is the end.
    char empty = '\0';
    std::FILE* pIn = fmemopen(text.length > 0 ? text.pBytes : &empty, text.length, "r");
    if (pIn == nullptr) {
        return false;
    }
    std::FILE* pOut = open_memstream(&formatted.pText, &formatted.length);
    std::FILE* pMessages = open_memstream(&formatted.pMessages, &formatted.messagesLength);
    if (pOut == nullptr || pMessages == nullptr) {
        std::fclose(pIn);
        if (pOut != nullptr) {
            std::fclose(pOut);
        }
        if (pMessages != nullptr) {
            std::fclose(pMessages);
        }
        return false;
    }
    SetMessageSink(pMessages);
    formatted.result = ProcessFile(pIn, pOut, config);
    SetMessageSink(nullptr);
    std::fclose(pIn);
    // A memory stream that cannot grow fails its writes; the close reports it.
    const bool written = std::fclose(pOut) == 0;
    std::fclose(pMessages);
    if (!written && formatted.result == 0) {
        formatted.result = -1;
    }
    return true;
}

InPlaceResult Failure(InPlaceStep step, int errorNumber) {
    InPlaceResult result;
    result.outcome = Failed;
    result.failedStep = step;
    result.errorNumber = errorNumber;
    return result;
}

}  // namespace

InPlaceResult FormatInPlace(const char* pPath, bool followLink, const Config& config,
                            bool checkOnly) {
    // Not blocking: a FIFO named by mistake must not wait for a writer.
    const int descriptor =
        open(pPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        return errno == ELOOP && !followLink ? Failure(NotRegularStep, 0)
                                             : Failure(OpenStep, errno);
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        const int failure = errno;
        close(descriptor);
        return Failure(OpenStep, failure);
    }
    if (!S_ISREG(info.st_mode)) {
        close(descriptor);
        return Failure(NotRegularStep, 0);
    }
    FileText text;
    const bool read = ReadWhole(descriptor, static_cast<std::size_t>(info.st_size), text);
    const int readError = errno;
    close(descriptor);
    if (!read) {
        return Failure(readError == ENOMEM ? MemoryStep : ReadStep, readError);
    }

    Formatted formatted;
    if (!FormatText(text, config, formatted)) {
        return Failure(MemoryStep, ENOMEM);
    }
    if (formatted.result != 0) {
        InPlaceResult result = formatted.result == -2 ? InPlaceResult() : Failure(MemoryStep, 0);
        if (formatted.result == -2) {
            result.outcome = NotLaidOut;
        }
        if (formatted.pMessages != nullptr) {
            result.pDetail = TextOf(formatted.pMessages, formatted.messagesLength);
        }
        return result;
    }
    if (formatted.length == text.length &&
        std::memcmp(formatted.pText, text.pBytes, text.length) == 0) {
        return InPlaceResult();
    }

    InPlaceResult result;
    switch (CheckMeaningKept(text.pBytes, text.length, formatted.pText, formatted.length,
                             result.line, result.pDetail)) {
        case 1:
            break;
        case 0:
            result.outcome = Refused;
            return result;
        default:
            return Failure(MemoryStep, ENOMEM);
    }
    result.outcome = Changed;
    if (checkOnly) {
        return result;
    }

    ReplaceFile replacement;
    switch (replacement.open(pPath)) {
        case ReplaceFile::Temporary:
            break;
        case ReplaceFile::Direct:
            // A regular file that standard output writes to: the messages of
            // this run go there, so it is left alone.
            return Failure(NotRegularStep, 0);
        case ReplaceFile::Failed:
            return errno == EACCES ? Failure(ReadOnlyStep, 0) : Failure(ReplaceStep, errno);
    }
    if (!replacement.write(formatted.pText, formatted.length) || !replacement.commit()) {
        const int failure = errno;
        replacement.discard();
        return Failure(ReplaceStep, failure);
    }
    return result;
}
