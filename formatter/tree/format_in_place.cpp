#include "formatter/tree/format_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/message_sink.h"
#include "common/unified_diff.h"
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

// Whether the file ends its lines with CR LF: it has a line feed, and a
// carriage return stands before each. A carriage return alone is a line end
// to the formatter, which writes a line end in its place; in such a file that
// is a CR LF too. A file with no line feed at all, or with a line feed that
// no carriage return comes before, is written with line feeds, as the
// formatter writes them.
bool EndsLinesWithCrLf(const FileText& text) {
    const char* pFrom = text.pBytes;
    const char* const pEnd = text.pBytes + text.length;
    bool anyLineFeed = false;
    while (pFrom < pEnd) {
        const void* pFound = std::memchr(pFrom, '\n', static_cast<std::size_t>(pEnd - pFrom));
        if (pFound == nullptr) {
            break;
        }
        const char* pLineFeed = static_cast<const char*>(pFound);
        if (pLineFeed == text.pBytes || pLineFeed[-1] != '\r') {
            return false;
        }
        anyLineFeed = true;
        pFrom = pLineFeed + 1;
    }
    return anyLineFeed;
}

// The formatted text with CR LF line ends, into written: every line feed gets
// a carriage return before it. When the file's last line had no line end
// (its last byte is neither a line feed nor a carriage return), the line end
// the formatter gave it is left off again, so that the file keeps its last
// line as it was. False when memory ran out.
bool WithCrLf(const Formatted& formatted, const FileText& text, FileText& written) {
    std::size_t lineFeeds = 0;
    for (std::size_t index = 0; index < formatted.length; ++index) {
        lineFeeds += formatted.pText[index] == '\n' ? 1 : 0;
    }
    written.pBytes = new (std::nothrow) char[formatted.length + lineFeeds + 1];
    if (written.pBytes == nullptr) {
        return false;
    }
    char* pTo = written.pBytes;
    for (std::size_t index = 0; index < formatted.length; ++index) {
        if (formatted.pText[index] == '\n') {
            *pTo++ = '\r';
        }
        *pTo++ = formatted.pText[index];
    }
    written.length = static_cast<std::size_t>(pTo - written.pBytes);
    const char last = text.pBytes[text.length - 1];
    if (last != '\n' && last != '\r' && written.length >= 2 &&
        written.pBytes[written.length - 1] == '\n') {
        written.length -= 2;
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
                            bool checkOnly, bool withDiff) {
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
    // What would be written: the formatted text, with the file's own line
    // ends when they are CR LF. It is this text that is compared with the
    // file, both for the test whether anything changes and for the tokens.
    const char* pWritten = formatted.pText;
    std::size_t writtenLength = formatted.length;
    FileText withCrLf;
    if (EndsLinesWithCrLf(text)) {
        if (!WithCrLf(formatted, text, withCrLf)) {
            return Failure(MemoryStep, ENOMEM);
        }
        pWritten = withCrLf.pBytes;
        writtenLength = withCrLf.length;
    }
    if (writtenLength == text.length && std::memcmp(pWritten, text.pBytes, text.length) == 0) {
        return InPlaceResult();
    }

    InPlaceResult result;
    switch (CheckMeaningKept(text.pBytes, text.length, pWritten, writtenLength, result.line,
                             result.pDetail)) {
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
        // The diff is of the bytes that would be written, line ends included.
        if (withDiff && !MakeUnifiedDiff(text.pBytes, text.length, pWritten, writtenLength,
                                         result.pDiff, result.diffLength)) {
            delete[] result.pDetail;
            return Failure(MemoryStep, ENOMEM);
        }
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
    if (!replacement.write(pWritten, writtenLength) || !replacement.commit()) {
        const int failure = errno;
        replacement.discard();
        return Failure(ReplaceStep, failure);
    }
    return result;
}
