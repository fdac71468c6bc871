#include "formatter/write/background_writer.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

// The stream's buffer is handed over in blocks of this size; a few of them
// let the formatter run ahead of the writes by that much.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
constexpr int kBlocks = 4;

class BackgroundWriter {
  public:
    BackgroundWriter(std::FILE* pFile, char (*pBlockStore)[kBlockBytes]) : pTarget(pFile) {
        for (int index = 0; index < kBlocks; ++index) {
            pBlocks[index] = pBlockStore[index];
        }
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Starts the thread; false when it cannot be had.
    bool start() {
        // No thread (std::system_error), or no memory for its state or the
        // error (std::bad_alloc): the caller writes directly instead.
        try {
            writer = std::thread([this] { run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    // Queues count bytes for the target; count, or -1 once a write has failed.
    // Waits while every block is queued.
    long put(const char* pBytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            std::unique_lock<std::mutex> lock(mutex);
            room.wait(lock, [this] { return queued < kBlocks || failed; });
            if (failed) {
                errno = EIO;
                return -1;
            }
            // A block not queued belongs to this thread alone.
            const int slot = (oldest + queued) % kBlocks;
            lock.unlock();
            const std::size_t chunk = count - done < kBlockBytes ? count - done : kBlockBytes;
            std::memcpy(pBlocks[slot], pBytes + done, chunk);
            used[slot] = chunk;
            done += chunk;
            lock.lock();
            ++queued;
            work.notify_one();
        }
        return static_cast<long>(count);
    }

    // Waits until every queued block is written; false once a write failed.
    bool settle() {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [this] { return queued == 0; });
        return !failed;
    }

    // Waits for the writes and stops the thread; false when a write failed.
    bool stop() {
        const bool written = settle();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        work.notify_one();
        writer.join();
        return written;
    }

    // Stops, then closes the target; 0, or -1 when a write or the close
    // failed.
    int finish() {
        const bool written = stop();
        const bool closed = std::fclose(pTarget) == 0;
        return written && closed ? 0 : -1;
    }

  private:
    void run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            work.wait(lock, [this] { return queued > 0 || stopping; });
            if (queued == 0) {
                return;
            }
            const int slot = oldest;
            const bool skip = failed;
            lock.unlock();
            // After a failure the rest is dropped: the output is incomplete
            // either way, and the run reports it.
            const bool written =
                skip || std::fwrite(pBlocks[slot], 1, used[slot], pTarget) == used[slot];
            lock.lock();
            if (!written) {
                failed = true;
            }
            oldest = (oldest + 1) % kBlocks;
            --queued;
            room.notify_all();
        }
    }

    std::FILE* pTarget;
    char* pBlocks[kBlocks] = {};
    std::size_t used[kBlocks] = {};
    // Guarded by mutex: the queued blocks, oldest first, and the state.
    int oldest = 0;
    int queued = 0;
    bool failed = false;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable work;  // a block was queued, or stopping was set
    std::condition_variable room;  // a block was written
    std::thread writer;
};

// The one stream open through OpenBackgroundOutput, and its writer. The
// writer and its blocks live in static storage, made when the stream opens and
// ended when it closes: a run's memory failures then all come from the
// formatting itself, and nothing of the writer is left to tear down at exit.
// Runs on several threads at once share it one at a time: the run that
// claims it (storeClaimed) owns the store until its stream is closed, and a
// run that finds it claimed writes straight to its file, as when no second
// thread can be had. Only the owner ever sees pOpenStream equal to its own
// stream, so only it reads pOpenWriter.
std::atomic<bool> storeClaimed{false};
std::atomic<std::FILE*> pOpenStream{nullptr};
BackgroundWriter* pOpenWriter = nullptr;
alignas(BackgroundWriter) unsigned char writerStore[sizeof(BackgroundWriter)];
char blockStore[kBlocks][kBlockBytes];

ssize_t WriteThrough(void* pCookie, const char* pBytes, std::size_t count) {
    return static_cast<BackgroundWriter*>(pCookie)->put(pBytes, count);
}

int CloseThrough(void* pCookie) {
    auto* pWriter = static_cast<BackgroundWriter*>(pCookie);
    const int result = pWriter->finish();
    pWriter->~BackgroundWriter();
    pOpenWriter = nullptr;
    pOpenStream.store(nullptr);
    storeClaimed.store(false, std::memory_order_release);
    return result;
}

// True when pTarget is a regular file and not the one standard output
// writes to: bytes written from a second thread to standard output (named as
// /dev/stdout, or a file it is redirected to) would no longer be in order
// with what the program prints there itself.
bool WritesAFileOfItsOwn(std::FILE* pTarget) {
    struct stat target;
    if (fstat(fileno(pTarget), &target) != 0 || !S_ISREG(target.st_mode)) {
        return false;
    }
    struct stat output;
    return fstat(fileno(stdout), &output) != 0 || output.st_dev != target.st_dev ||
           output.st_ino != target.st_ino;
}

}  // namespace

std::FILE* OpenBackgroundOutput(std::FILE* pTarget) {
    if (pTarget == nullptr || !WritesAFileOfItsOwn(pTarget)) {
        return pTarget;
    }
    bool claimed = false;
    if (!storeClaimed.compare_exchange_strong(claimed, true, std::memory_order_acquire)) {
        return pTarget;  // another run writes through the store
    }
    // Every way back without the stream gives the store up again.
    auto giveUp = [] { storeClaimed.store(false, std::memory_order_release); };
    // The blocks go to the target as they are, in one write each.
    if (std::setvbuf(pTarget, nullptr, _IONBF, 0) != 0) {
        giveUp();
        return pTarget;
    }
    auto* pWriter = new (writerStore) BackgroundWriter(pTarget, blockStore);
    if (!pWriter->start()) {
        pWriter->~BackgroundWriter();
        giveUp();
        return pTarget;
    }
    cookie_io_functions_t functions = {};
    functions.write = WriteThrough;
    functions.close = CloseThrough;
    std::FILE* pStream = fopencookie(pWriter, "w", functions);
    if (pStream == nullptr) {
        pWriter->stop();
        pWriter->~BackgroundWriter();
        giveUp();
        return pTarget;
    }
    pOpenWriter = pWriter;
    pOpenStream.store(pStream);
    return pStream;
}

bool OutputSettled(std::FILE* pOutFile) {
    std::FILE* pOpen = pOpenStream.load();
    return pOpen == nullptr || pOutFile != pOpen || pOpenWriter->settle();
}
