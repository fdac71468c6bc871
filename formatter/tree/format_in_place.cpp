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
#include "formatter/infer/generated_files.h"
#include "formatter/process_file.h"
#include "formatter/tree/held_text.h"
#include "formatter/write/replace_file.h"
#include "meaning/meaning_check.h"
#include "settings/styles.h"

namespace {

// A text longer than this is held in a scratch file instead of memory: with
// the file as read and its formatted text, a job then holds at most a few
// times this, whatever the size of the files.
constexpr std::size_t kHeldInMemory = 1024 * 1024;

// How much of a text held in a scratch file is compared or copied at a
// time, its pages let go behind.
constexpr std::size_t kPassStep = 256 * 1024;

// How much of the formatted text is given CR LF line ends at a time.
constexpr std::size_t kCrLfStep = 16 * 1024;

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
// The messages stream is the C library's own memory stream, whose buffer it
// allocates with malloc; it is released here.
struct Formatted {
    Formatted(std::size_t memoryBound, std::size_t expectedSize)
        : text(memoryBound, expectedSize + expectedSize / 4) {}
    HeldText text;
    char* pMessages = nullptr;
    std::size_t messagesLength = 0;
    std::int16_t result = -1;
    int keepError = 0;  // errno of a failure to keep the formatted text, else 0
    Formatted(const Formatted&) = delete;
    Formatted& operator=(const Formatted&) = delete;
    ~Formatted() { std::free(pMessages); }
};

// Runs the formatter over source into formatted.text. False when the streams
// could not be had (no memory); otherwise result holds what ProcessFile
// returned, made -1 when the formatted text could not all be kept.
bool FormatText(HeldText& source, const Config& config, Formatted& formatted) {
    std::FILE* pIn = source.openReader();
    if (pIn == nullptr) {
        return false;
    }
    std::FILE* pOut = formatted.text.openWriter();
    std::FILE* pMessages = open_memstream(&formatted.pMessages, &formatted.messagesLength);
    if (pOut == nullptr || pMessages == nullptr) {
        formatted.keepError = pOut == nullptr ? errno : 0;
        std::fclose(pIn);
        if (pMessages != nullptr) {
            std::fclose(pMessages);
        }
        return false;
    }
    SetMessageSink(pMessages);
    formatted.result = ProcessFile(pIn, pOut, config);
    SetMessageSink(nullptr);
    std::fclose(pIn);
    // A text that could not be kept fails the stream's writes; its close
    // reports it.
    const bool written = formatted.text.closeWriter();
    formatted.keepError = written ? 0 : errno;
    std::fclose(pMessages);
    if (!written && formatted.result == 0) {
        formatted.result = -1;
    }
    return true;
}

// Whether the two texts hold the same bytes.
bool SameBytes(HeldText& one, HeldText& other) {
    if (one.length() != other.length()) {
        return false;
    }
    for (std::size_t at = 0; at < one.length(); at += kPassStep) {
        const std::size_t count = one.length() - at < kPassStep ? one.length() - at : kPassStep;
        if (std::memcmp(one.bytes() + at, other.bytes() + at, count) != 0) {
            return false;
        }
        one.passed(at + count);
        other.passed(at + count);
    }
    return true;
}

// Writes the whole text to the replacement; false when a write failed.
bool WriteText(ReplaceFile& replacement, HeldText& text) {
    for (std::size_t at = 0; at < text.length(); at += kPassStep) {
        const std::size_t count = text.length() - at < kPassStep ? text.length() - at : kPassStep;
        if (!replacement.write(text.bytes() + at, count)) {
            return false;
        }
        text.passed(at + count);
    }
    return true;
}

// Whether the file ends its lines with CR LF: it has a line feed, and a
// carriage return stands before each. A carriage return alone is a line end
// to the formatter, which writes a line end in its place; in such a file that
// is a CR LF too. A file with no line feed at all, or with a line feed that
// no carriage return comes before, is written with line feeds, as the
// formatter writes them.
bool EndsLinesWithCrLf(HeldText& text) {
    const char* const pStart = text.bytes();
    const char* pFrom = pStart;
    const char* const pEnd = pStart + text.length();
    bool anyLineFeed = false;
    while (pFrom < pEnd) {
        const void* pFound = std::memchr(pFrom, '\n', static_cast<std::size_t>(pEnd - pFrom));
        if (pFound == nullptr) {
            break;
        }
        const char* pLineFeed = static_cast<const char*>(pFound);
        if (pLineFeed == pStart || pLineFeed[-1] != '\r') {
            return false;
        }
        anyLineFeed = true;
        pFrom = pLineFeed + 1;
        text.passed(static_cast<std::size_t>(pLineFeed - pStart));
    }
    return anyLineFeed;
}

// The formatted text with CR LF line ends, into written (then finished):
// every line feed gets a carriage return before it. When the file's last line
// had no line end (lastLineEnded false), the line end the formatter gave it
// is left off again, so that the file keeps its last line as it was. The
// text goes over a block at a time, so a text held in a scratch file makes
// one there too. False when it could not be kept (errno tells why).
bool WithCrLf(HeldText& formatted, bool lastLineEnded, HeldText& written) {
    const char* const pBytes = formatted.bytes();
    std::size_t length = formatted.length();
    if (!lastLineEnded && length > 0 && pBytes[length - 1] == '\n') {
        --length;
    }
    char block[2 * kCrLfStep];
    std::size_t at = 0;
    while (at < length) {
        const std::size_t end = length - at < kCrLfStep ? length : at + kCrLfStep;
        std::size_t filled = 0;
        for (; at < end; ++at) {
            if (pBytes[at] == '\n') {
                block[filled++] = '\r';
            }
            block[filled++] = pBytes[at];
        }
        if (!written.append(block, filled)) {
            return false;
        }
        formatted.passed(at);
    }
    return written.finish();
}

MeaningText ForTheCheck(HeldText& text) {
    MeaningText meaning;
    meaning.pBytes = text.bytes();
    meaning.length = text.length();
    meaning.pPassed = &HeldText::Passed;
    meaning.pContext = &text;
    return meaning;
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
    const FileIdentity identity = IdentityOf(info);
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    HeldText text(kHeldInMemory);
    const bool read = text.readFrom(descriptor, size);
    const int readError = errno;
    close(descriptor);
    if (!read) {
        return Failure(readError == ENOMEM ? MemoryStep : ReadStep, readError);
    }
    if (!text.finish()) {
        return Failure(errno == ENOMEM ? MemoryStep : ReadStep, errno);
    }
    // A file the walk found (a named one is formatted, as asked) that says a
    // program wrote it keeps that program's layout.
    if (!followLink && config.style == kStyleAuto && SaysGenerated(text.bytes(), text.length())) {
        InPlaceResult result;
        result.outcome = Generated;
        return result;
    }

    Formatted formatted(text.spilled() ? 0 : kHeldInMemory, text.length());
    if (!FormatText(text, config, formatted)) {
        return formatted.keepError != 0 && formatted.keepError != ENOMEM
                   ? Failure(ReplaceStep, formatted.keepError)
                   : Failure(MemoryStep, ENOMEM);
    }
    if (formatted.result != 0) {
        if (formatted.keepError != 0 && formatted.keepError != ENOMEM) {
            return Failure(ReplaceStep, formatted.keepError);
        }
        InPlaceResult result = formatted.result == -2 ? InPlaceResult() : Failure(MemoryStep, 0);
        if (formatted.result == -2) {
            result.outcome = NotLaidOut;
        }
        if (formatted.pMessages != nullptr) {
            result.pDetail = TextOf(formatted.pMessages, formatted.messagesLength);
        }
        return result;
    }
    if (!formatted.text.finish()) {
        return Failure(errno == ENOMEM ? MemoryStep : ReplaceStep, errno);
    }
    // What would be written: the formatted text, with the file's own line
    // ends when they are CR LF. It is this text that is compared with the
    // file, both for the test whether anything changes and for the tokens.
    HeldText* pWritten = &formatted.text;
    HeldText withCrLf(formatted.text.spilled() ? 0 : kHeldInMemory,
                      formatted.text.length() + formatted.text.length() / 16);
    if (EndsLinesWithCrLf(text)) {
        const char last = text.bytes()[text.length() - 1];
        if (!WithCrLf(formatted.text, last == '\n' || last == '\r', withCrLf)) {
            return Failure(errno == ENOMEM ? MemoryStep : ReplaceStep, errno);
        }
        pWritten = &withCrLf;
    }
    if (SameBytes(*pWritten, text)) {
        return InPlaceResult();
    }

    InPlaceResult result;
    if (CheckMeaningKept(ForTheCheck(text), ForTheCheck(*pWritten), result.line, result.pDetail) !=
        1) {
        result.outcome = Refused;
        return result;
    }
    result.outcome = Changed;
    if (checkOnly) {
        // The diff is of the bytes that would be written, line ends included.
        if (withDiff && !MakeUnifiedDiff(text.bytes(), text.length(), pWritten->bytes(),
                                         pWritten->length(), result.pDiff, result.diffLength)) {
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
    if (!WriteText(replacement, *pWritten)) {
        const int failure = errno;
        replacement.discard();
        return Failure(ReplaceStep, failure);
    }
    switch (replacement.commitIfStill(identity)) {
        case ReplaceFile::Committed:
            return result;
        case ReplaceFile::TargetChanged:
            return Failure(ChangedStep, 0);
        case ReplaceFile::CommitFailed:
            break;
    }
    return Failure(ReplaceStep, errno);
}
