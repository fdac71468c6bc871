// Micro-benchmarks of the formatter's stages, each fed the lines of a real C++
// corpus the way the file processing loop feeds them, so that a profile of one
// stage can be compared before and after a change. Rates are in corpus bytes.
//
// The corpus is the file named by KEMPT_BENCH_CORPUS (bench/run.sh leaves one in
// /tmp/kempt-bench), or else the compiler's standard headers, read up to
// KEMPT_BENCH_BYTES bytes (4 MB by default).
//
// Stages that need the output of earlier stages get it prepared with the timer
// paused, a block of lines at a time, so each figure is that stage alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "common/read_line.h"
#include "common/unified_diff.h"
#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/construct/line_construction.h"
#include "formatter/decode/char_filter.h"
#include "formatter/decode/line_decoder.h"
#include "formatter/model/line_items.h"
#include "formatter/process_file.h"
#include "formatter/write/output_writer.h"
#include "settings/config.h"

namespace {

// Lines prepared per pause of the timer: large enough that pausing costs
// nothing measurable, small enough that the prepared pieces stay modest.
constexpr std::size_t kBlockLines = 16384;

std::size_t corpusLimit() {
    const char* pLimit = std::getenv("KEMPT_BENCH_BYTES");
    long long value = pLimit != nullptr ? std::atoll(pLimit) : 0;
    return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4} << 20;
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The newest /usr/include/c++/<version> folder, or an empty path.
std::filesystem::path standardHeaderFolder() {
    std::error_code error;
    std::filesystem::path best;
    int bestVersion = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/include/c++", error)) {
        int version = std::atoi(entry.path().filename().c_str());
        if (entry.is_directory() && version > bestVersion) {
            bestVersion = version;
            best = entry.path();
        }
    }
    return best;
}

std::string loadCorpus() {
    std::size_t limit = corpusLimit();
    std::string text;
    if (const char* pName = std::getenv("KEMPT_BENCH_CORPUS"); pName != nullptr) {
        text = readWholeFile(pName);
        if (text.empty()) {
            std::fprintf(stderr, "KEMPT_BENCH_CORPUS %s is empty or unreadable\n", pName);
        }
    } else if (auto folder = standardHeaderFolder(); !folder.empty()) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (text.size() >= limit) {
                break;
            }
            text += readWholeFile(file);
        }
    }
    if (text.empty()) {
        // No corpus on this machine: a small function, repeated.
        static const char kSample[] =
            "/* a sample */\nint f(int a)\n{\n    if (a) return 1; // one\n"
            "    for (;;) { a++; }\n    switch (a) {\n    case 1: break;\n"
            "    default: a = 2;\n    }\n    return 0;\n}\n\n";
        while (text.size() < limit) {
            text += kSample;
        }
    }
    if (text.size() > limit) {
        std::size_t cut = text.rfind('\n', limit);
        text.resize(cut == std::string::npos ? limit : cut + 1);
    }
    return text;
}

const std::string& corpus() {
    static const std::string text = loadCorpus();
    return text;
}

// The corpus cut into lines as ReadLine cuts them: at newlines and NUL bytes,
// with the one empty line after a final newline.
const std::vector<std::string>& corpusLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> result;
        const std::string& text = corpus();
        std::size_t start = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\n' || text[at] == '\0') {
                result.emplace_back(text, start, at - start);
                start = at + 1;
            }
        }
        result.emplace_back(text, start, text.size() - start);
        return result;
    }();
    return lines;
}

Config benchConfig(Boolean braceOnNewLine) {
    Config config;
    SetCommandLineDefaults(config);
    config.programOutput = False;
    config.braceOnNewLine = braceOnNewLine;
    return config;
}

// A heap copy of a line as ReadLine hands it over (delete[] by the taker).
char* heapCopy(const std::string& line) {
    char* pText = new (std::nothrow) char[line.size() + 1];
    if (pText != nullptr) {
        std::memcpy(pText, line.c_str(), line.size() + 1);
    }
    return pText;
}

// Copies lines [first, last) to the heap; false when memory ran out (the copies
// made so far are then in pTexts and must still be released).
bool copyBlock(std::size_t first, std::size_t last, std::vector<char*>& pTexts) {
    const auto& lines = corpusLines();
    pTexts.clear();
    for (std::size_t i = first; i < last; ++i) {
        char* pText = heapCopy(lines[i]);
        if (pText == nullptr) {
            return false;
        }
        pTexts.push_back(pText);
    }
    return true;
}

void releaseTexts(const std::vector<char*>& pTexts) {
    for (char* pText : pTexts) {
        delete[] pText;
    }
}

void discardPieces(QueueList* pQueue) {
    while (ANYOBJECT* pObject = pQueue->takeNext()) {
        CleanInputStruct(static_cast<InputStruct*>(pObject));
    }
}

void discardObjects(QueueList* pQueue) {
    while (ANYOBJECT* pObject = pQueue->takeNext()) {
        delete pObject;
    }
}

std::FILE* openDevNull(benchmark::State& state) {
    std::FILE* pNull = std::fopen("/dev/null", "w");
    if (pNull == nullptr) {
        state.SkipWithError("cannot open /dev/null");
    }
    return pNull;
}

void setCorpusBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(corpus().size()));
    state.counters["lines"] = static_cast<double>(corpusLines().size());
}

// Reads every line of the corpus from a stream and releases it.
void readAllLines(benchmark::State& state, std::FILE* pIn) {
    std::int16_t endOfFile = 0;
    std::size_t lineCount = 0;
    while (endOfFile == 0) {
        char* pLine = ReadLine(pIn, endOfFile);
        if (pLine == nullptr) {
            state.SkipWithError("ReadLine ran out of memory");
            return;
        }
        ++lineCount;
        delete[] pLine;
    }
    benchmark::DoNotOptimize(lineCount);
}

void BM_ReadLineMemory(benchmark::State& state) {
    std::string text = corpus();  // fmemopen wants a writable buffer
    for (auto _ : state) {
        std::FILE* pIn = fmemopen(text.data(), text.size(), "rb");
        if (pIn == nullptr) {
            state.SkipWithError("fmemopen failed");
            break;
        }
        readAllLines(state, pIn);
        std::fclose(pIn);
    }
    setCorpusBytes(state);
}
BENCHMARK(BM_ReadLineMemory)->Unit(benchmark::kMillisecond);

// The same from a real (temporary) file, through the C library's file buffer.
void BM_ReadLineFile(benchmark::State& state) {
    std::FILE* pIn = std::tmpfile();
    if (pIn == nullptr ||
        std::fwrite(corpus().data(), 1, corpus().size(), pIn) != corpus().size()) {
        state.SkipWithError("cannot write the temporary file");
        if (pIn != nullptr) {
            std::fclose(pIn);
        }
        return;
    }
    for (auto _ : state) {
        std::rewind(pIn);
        readAllLines(state, pIn);
    }
    std::fclose(pIn);
    setCorpusBytes(state);
}
BENCHMARK(BM_ReadLineFile)->Unit(benchmark::kMillisecond);

// StripNonPrintables in mode 1 with octal escapes in literals (-na -nq).
void BM_StripNonPrintables(benchmark::State& state) {
    const std::size_t lineCount = corpusLines().size();
    std::vector<char*> pTexts;
    std::vector<char*> pResults;
    for (auto _ : state) {
        for (std::size_t first = 0; first < lineCount; first += kBlockLines) {
            state.PauseTiming();
            bool copied = copyBlock(first, std::min(first + kBlockLines, lineCount), pTexts);
            pResults.assign(pTexts.size(), nullptr);
            state.ResumeTiming();
            if (copied) {
                for (std::size_t i = 0; i < pTexts.size(); ++i) {
                    pResults[i] = StripNonPrintables(pTexts[i], 1, True);
                }
            }
            state.PauseTiming();
            releaseTexts(copied ? pResults : pTexts);
            state.ResumeTiming();
            if (!copied) {
                state.SkipWithError("out of memory preparing lines");
                break;
            }
        }
    }
    setCorpusBytes(state);
}
BENCHMARK(BM_StripNonPrintables)->Unit(benchmark::kMillisecond);

// DecodeLine on every line, as the processing loop calls it: with the line's
// length, carrying the block-comment state and the line carry along, on an
// input queue that is emptied after every line (construction empties it in
// the program). The shortcuts only take a line while the queue is empty, so
// a queue that kept the pieces of earlier lines would time the general route
// alone. Releasing the pieces is timed with the decoding; copying the lines
// is not. With fully set, every line goes the general route
// (DecodeLineFully), which shows what the shortcuts save.
void decodeEveryLine(benchmark::State& state, bool fully) {
    const auto& lines = corpusLines();
    const std::size_t lineCount = lines.size();
    std::vector<char*> pTexts;
    QueueList inputQueue;
    for (auto _ : state) {
        Boolean inBlockComment = False;
        LineCarry carry;
        for (std::size_t first = 0; first < lineCount; first += kBlockLines) {
            state.PauseTiming();
            bool copied = copyBlock(first, std::min(first + kBlockLines, lineCount), pTexts);
            state.ResumeTiming();
            bool decoded = copied;
            for (std::size_t i = 0; decoded && i < pTexts.size(); ++i) {
                decoded = (fully ? DecodeLineFully(pTexts[i], inBlockComment, &inputQueue, carry)
                                 : DecodeLine(pTexts[i], lines[first + i].size(), inBlockComment,
                                              &inputQueue, carry)) == 0;
                pTexts[i] = nullptr;  // the decoder has freed it either way
                discardPieces(&inputQueue);
            }
            state.PauseTiming();
            releaseTexts(pTexts);
            state.ResumeTiming();
            if (!decoded) {
                state.SkipWithError("out of memory decoding");
                break;
            }
        }
    }
    setCorpusBytes(state);
}
void BM_DecodeLine(benchmark::State& state) {
    decodeEveryLine(state, false);
}
BENCHMARK(BM_DecodeLine)->Unit(benchmark::kMillisecond);

void BM_DecodeLineFully(benchmark::State& state) {
    decodeEveryLine(state, true);
}
BENCHMARK(BM_DecodeLineFully)->Unit(benchmark::kMillisecond);

// Decodes lines [first, last) into one input queue per line, as the loop would
// hand them to construction. False on an allocation failure.
bool decodeBlock(std::size_t first, std::size_t last, Boolean& inBlockComment,
                 std::vector<QueueList*>& pQueues) {
    const auto& lines = corpusLines();
    for (std::size_t i = first; i < last; ++i) {
        QueueList* pQueue = new (std::nothrow) QueueList();
        if (pQueue == nullptr) {
            return false;
        }
        pQueues.push_back(pQueue);
        char* pText = heapCopy(lines[i]);
        if (pText == nullptr || DecodeLine(pText, inBlockComment, pQueue) != 0) {
            return false;
        }
    }
    return true;
}

void releaseQueues(std::vector<QueueList*>& pQueues) {
    for (QueueList* pQueue : pQueues) {
        discardPieces(pQueue);
        delete pQueue;
    }
    pQueues.clear();
}

// ConstructLine on the decoded pieces of every line, carrying the running
// indentation along; the lines made are discarded with the timer paused.
void BM_ConstructLine(benchmark::State& state) {
    const std::size_t lineCount = corpusLines().size();
    const Config config = benchConfig(True);
    std::vector<QueueList*> pQueues;
    QueueList outputQueue;
    std::int64_t constructionErrors = 0;
    for (auto _ : state) {
        Boolean inBlockComment = False;
        std::int32_t currentIndent = 0;
        bool failed = false;
        for (std::size_t first = 0; first < lineCount && !failed; first += kBlockLines) {
            state.PauseTiming();
            failed = !decodeBlock(first, std::min(first + kBlockLines, lineCount), inBlockComment,
                                  pQueues);
            state.ResumeTiming();
            for (std::size_t i = 0; !failed && i < pQueues.size(); ++i) {
                std::int16_t result =
                    ConstructLine(currentIndent, pQueues[i], &outputQueue, config);
                if (result == -2) {
                    ++constructionErrors;  // a real run would stop here; keep measuring
                } else if (result != 0) {
                    failed = true;
                }
            }
            state.PauseTiming();
            releaseQueues(pQueues);
            discardObjects(&outputQueue);
            state.ResumeTiming();
        }
        if (failed) {
            state.SkipWithError("out of memory decoding or constructing");
            break;
        }
    }
    setCorpusBytes(state);
    state.counters["constructionErrors"] = static_cast<double>(constructionErrors);
}
BENCHMARK(BM_ConstructLine)->Unit(benchmark::kMillisecond);

// OutputToOutFile to /dev/null, called after each input line's output lines are
// queued, with the default look-ahead, and once with 0 at the end: the writer
// and its three passes. Argument 1 joins braces to code lines (-bcl), which
// adds the brace pass.
void BM_OutputToOutFile(benchmark::State& state) {
    const std::size_t lineCount = corpusLines().size();
    const Config config = benchConfig(state.range(0) != 0 ? False : True);
    std::FILE* pNull = openDevNull(state);
    if (pNull == nullptr) {
        return;
    }
    std::vector<QueueList*> pQueues;
    // Output lines of each input line of the block, in order, and how many
    // each input line made.
    std::vector<ANYOBJECT*> pLines;
    std::vector<std::int32_t> linesPerInput;
    QueueList staging;
    for (auto _ : state) {
        Boolean inBlockComment = False;
        std::int32_t currentIndent = 0;
        std::int16_t spacingState = 0;
        StackList indentStack;
        QueueList* pOutputQueue = new (std::nothrow) QueueList();
        bool failed = pOutputQueue == nullptr;
        for (std::size_t first = 0; first < lineCount && !failed; first += kBlockLines) {
            state.PauseTiming();
            failed = !decodeBlock(first, std::min(first + kBlockLines, lineCount), inBlockComment,
                                  pQueues);
            pLines.clear();
            linesPerInput.clear();
            for (std::size_t i = 0; !failed && i < pQueues.size(); ++i) {
                std::int16_t result = ConstructLine(currentIndent, pQueues[i], &staging, config);
                failed = result == -1;
                linesPerInput.push_back(staging.status());
                while (ANYOBJECT* pLine = staging.takeNext()) {
                    pLines.push_back(pLine);
                }
            }
            releaseQueues(pQueues);
            state.ResumeTiming();
            std::size_t next = 0;
            for (std::size_t i = 0; !failed && i < linesPerInput.size(); ++i) {
                for (std::int32_t k = 0; k < linesPerInput[i]; ++k) {
                    if (pOutputQueue->putLast(pLines[next]) != 0) {
                        failed = true;
                        break;
                    }
                    pLines[next++] = nullptr;
                }
                if (!failed) {
                    pOutputQueue = OutputToOutFile(pNull, pOutputQueue, &indentStack, spacingState,
                                                   config, config.queueBuffer);
                    failed = pOutputQueue == nullptr;
                }
            }
            state.PauseTiming();
            for (ANYOBJECT* pLine : pLines) {
                delete pLine;
            }
            state.ResumeTiming();
        }
        if (!failed) {
            pOutputQueue =
                OutputToOutFile(pNull, pOutputQueue, &indentStack, spacingState, config, 0);
            failed = pOutputQueue == nullptr;
        }
        std::fflush(pNull);
        delete pOutputQueue;
        if (failed) {
            state.SkipWithError("out of memory preparing or writing lines");
            break;
        }
    }
    std::fclose(pNull);
    setCorpusBytes(state);
}
BENCHMARK(BM_OutputToOutFile)->ArgName("bcl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole pipeline: ProcessFile from an in-memory stream to /dev/null.
// Argument 1 joins braces to code lines (-bcl).
void BM_ProcessFile(benchmark::State& state) {
    const Config config = benchConfig(state.range(0) != 0 ? False : True);
    std::string text = corpus();
    std::FILE* pNull = openDevNull(state);
    if (pNull == nullptr) {
        return;
    }
    for (auto _ : state) {
        std::FILE* pIn = fmemopen(text.data(), text.size(), "rb");
        if (pIn == nullptr) {
            state.SkipWithError("fmemopen failed");
            break;
        }
        std::int16_t result = ProcessFile(pIn, pNull, config);
        std::fclose(pIn);
        std::fflush(pNull);
        if (result != 0) {
            state.SkipWithError(result == -2 ? "line construction error" : "out of memory");
            break;
        }
    }
    std::fclose(pNull);
    setCorpusBytes(state);
}
BENCHMARK(BM_ProcessFile)->ArgName("bcl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The diff of -diff, between the corpus and: 0, the corpus with a line added
// every 100,000 bytes (a few changes in a long text); 1, the corpus with two
// blanks before every line (every line changes); 2, the corpus as the
// formatter lays it out with the defaults (what -diff prints for a tree that
// was never formatted); 3, 20,000 lines of two halves that trade places
// (every line in both texts, past the search's cost limit).
void BM_UnifiedDiff(benchmark::State& state) {
    std::string before = corpus();
    std::string after;
    switch (state.range(0)) {
        case 0:
            after = before;
            for (std::size_t at = 50000; at < after.size(); at += 100000) {
                at = after.find('\n', at);
                if (at == std::string::npos) {
                    break;
                }
                after.insert(at + 1, "// added\n");
            }
            break;
        case 1:
            for (std::size_t from = 0; from < before.size();) {
                std::size_t end = before.find('\n', from);
                end = end == std::string::npos ? before.size() : end + 1;
                after += "  " + before.substr(from, end - from);
                from = end;
            }
            break;
        case 2: {
            char* pText = nullptr;
            std::size_t length = 0;
            std::FILE* pIn = fmemopen(before.data(), before.size(), "rb");
            std::FILE* pOut = open_memstream(&pText, &length);
            if (pIn == nullptr || pOut == nullptr ||
                ProcessFile(pIn, pOut, benchConfig(True)) != 0) {
                state.SkipWithError("formatting the corpus failed");
                return;
            }
            std::fclose(pIn);
            std::fclose(pOut);
            after.assign(pText, length);
            std::free(pText);
            break;
        }
        default:
            before.clear();
            for (int index = 0; index < 20000; ++index) {
                before += index < 10000 ? "a\n" : "b\n";
                after += index < 10000 ? "b\n" : "a\n";
            }
            break;
    }
    std::size_t diffBytes = 0;
    for (auto _ : state) {
        char* pDiff = nullptr;
        std::size_t length = 0;
        if (!MakeUnifiedDiff(before.data(), before.size(), after.data(), after.size(), pDiff,
                             length)) {
            state.SkipWithError("out of memory");
            break;
        }
        diffBytes = length;
        delete[] pDiff;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(before.size() + after.size()));
    state.counters["diff_bytes"] = static_cast<double>(diffBytes);
}
BENCHMARK(BM_UnifiedDiff)->ArgName("case")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
