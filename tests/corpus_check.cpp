// Formats every file of a source tree with kemptcpp and checks that each
// result means the same to the compiler as its input (same preprocessing
// tokens, same directive ends), by the reference comparer; the comparer of
// the runs in place must give the same verdict, line and description on
// every pair compared, in both its ways of reading. It also formats each
// result once more and
// counts the files that a second run still changes, and the lines it
// changes; with --converge that figure is checked as well.
//
// Usage: corpus_check [--sources <folder>]... [--converge files|code]
//                     [--non-ascii kept] <kemptcpp> <folder> [formatting arguments...]
// Every regular file under <folder> is formatted, and the C++ sources (.h,
// .hpp, .cc, .cpp, .cxx) under each --sources folder. --converge files: a
// second run that changes a file fails the check. --converge code: a second
// run that moves a code line (its indentation, or the code on it) fails it;
// only comments and empty lines may still move. --non-ascii kept: every run
// of bytes above 0x7F must come out whole (in any order, since a comment may
// move ahead of its code); the comparison of tokens does not look into
// comments, where UTF-8 text mostly stands.
// Exit status: 0 when every file was formatted with status 0, kept its
// meaning and, with --converge, settled, 1 otherwise, 2 on a usage error, 77
// (skipped) when the folders are missing or hold no files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "meaning/meaning_check.h"
#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

constexpr int kSkipped = 77;
constexpr unsigned kSecondsPerRun = 120;  // a run that hangs is killed, and counts as failed
constexpr std::size_t kExamples = 12;

enum class Converge { Reported, Files, Code };

struct FileResult {
    std::string failure;           // empty when the runs succeeded and kept the meaning
    std::string secondRun;         // empty when a second run changed nothing
    std::string codeMoved;         // empty when a second run moved no code line
    std::size_t linesChanged = 0;  // lines of the second result not in the first
    bool ranTwice = false;         // the first result was sound, so it was formatted again
};

// Runs the formatter on the file `inPath` as standard input and collects
// standard output in `outPath`; no file directives, so the run prints nothing
// but the text. Returns a description of what went wrong, empty on exit status 0.
std::string runFormatter(const std::vector<std::string>& command, const std::string& inPath,
                         const std::string& outPath) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) {
        return "could not start the formatter";
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec: the parent has threads.
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
            _exit(126);
        }
        close(in);
        close(out);
        alarm(kSecondsPerRun);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return "lost the formatter process";
    }
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return signal == SIGALRM ? "no result within " + std::to_string(kSecondsPerRun) + " s"
                                 : "killed by signal " + std::to_string(signal);
    }
    if (WEXITSTATUS(status) != 0) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return {};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The first line that differs between two texts that differ, as
// «line N: "old" -> "new"».
std::string firstChangedLine(const std::string& before, const std::string& after) {
    std::vector<std::string> a = linesOf(before);
    std::vector<std::string> b = linesOf(after);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    auto shown = [](const std::vector<std::string>& lines, std::size_t index) {
        if (index >= lines.size()) {
            return std::string("<no line>");
        }
        const std::string& line = lines[index];
        return "\"" + visible(line.size() > 70 ? line.substr(0, 70) + "..." : line) + "\"";
    };
    return "line " + std::to_string(i + 1) + ": " + shown(a, i) + " -> " + shown(b, i);
}

// Lines of `after` that `before` does not hold (as many times): what a second
// run wrote anew, a moved comment and the line it left counted once each.
std::size_t linesNotIn(const std::string& before, const std::string& after) {
    std::map<std::string, long> count;
    for (const std::string& line : linesOf(before)) {
        ++count[line];
    }
    std::size_t added = 0;
    for (const std::string& line : linesOf(after)) {
        if (--count[line] < 0) {
            ++added;
        }
    }
    return added;
}

// The code lines of a text: for each line on which a preprocessing token
// begins, its leading blanks and its tokens. Comments, comment lines and empty
// lines leave no trace, so two texts that differ only in where their comments
// stand have the same code lines.
std::vector<std::string> codeLines(const std::string& text) {
    std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> code;
    int line = 0;
    for (const PpToken& token : preprocessingTokens(text)) {
        if (token.kind == PpKind::DirectiveEnd) {
            continue;
        }
        if (token.line != line) {
            line = token.line;
            const std::string& physical = lines[static_cast<std::size_t>(line - 1)];
            code.push_back(physical.substr(0, physical.find_first_not_of(" \t")) + "|");
        }
        code.back() += " " + token.text;
    }
    return code;
}

// The first code line that differs, as «code line N: "old" -> "new"», or empty.
std::string firstMovedCode(const std::string& before, const std::string& after) {
    std::vector<std::string> a = codeLines(before);
    std::vector<std::string> b = codeLines(after);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    if (i == a.size() && i == b.size()) {
        return {};
    }
    auto shown = [](const std::vector<std::string>& lines, std::size_t index) {
        if (index >= lines.size()) {
            return std::string("<no line>");
        }
        const std::string& line = lines[index];
        return "\"" + visible(line.size() > 70 ? line.substr(0, 70) + "..." : line) + "\"";
    };
    return "code line " + std::to_string(i + 1) + ": " + shown(a, i) + " -> " + shown(b, i);
}

// The runs of bytes above 0x7F of a text (each a character or more of UTF-8
// text), sorted: a comment that the layout moves ahead of its code moves its
// runs along, so their order is not compared.
std::vector<std::string> nonAsciiRuns(const std::string& text) {
    std::vector<std::string> runs;
    bool inRun = false;
    for (char c : text) {
        const bool high = static_cast<unsigned char>(c) > 0x7F;
        if (high && !inRun) {
            runs.emplace_back();
        }
        if (high) {
            runs.back() += c;
        }
        inRun = high;
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

// Empty when `after` holds the runs of bytes above 0x7F of `before`, each
// whole; else the first run that was lost or changed.
std::string describeLostBytes(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = nonAsciiRuns(before);
    const std::vector<std::string> b = nonAsciiRuns(after);
    std::vector<std::string> lost;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
    std::vector<std::string> added;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    if (lost.empty() && added.empty()) {
        return {};
    }
    return "bytes above 0x7F not kept: " + std::to_string(lost.size()) + " runs lost (first \"" +
           visible(lost.empty() ? "" : lost.front()) + "\"), " + std::to_string(added.size()) +
           " runs new (first \"" + visible(added.empty() ? "" : added.front()) + "\")";
}

// The reference's description of the difference between before and after
// (empty when they mean the same), or a failure when the comparer of the
// runs in place, read either way, tells it otherwise.
std::string checkedDifference(const std::string& before, const std::string& after) {
    // The check tells a difference in a text that ends at its first NUL, as
    // the report that prints it does; the tokens before it may hold NULs.
    std::string expected = describeDifference(before, after);
    expected.resize(std::min(expected.size(), expected.find('\0')));
    for (MeaningReading reading : {MeaningReading::LinesAtOnce, MeaningReading::TokenByToken}) {
        MeaningText old;
        old.pBytes = before.data();
        old.length = before.size();
        MeaningText made;
        made.pBytes = after.data();
        made.length = after.size();
        std::int32_t line = 0;
        char* pDetail = nullptr;
        const std::int16_t result = CheckMeaningKept(old, made, line, pDetail, reading);
        const std::string detail = result == 1 ? "" : pDetail != nullptr ? pDetail : "(none)";
        delete[] pDetail;
        const bool lineAgrees =
            result == 1 || expected.rfind("line " + std::to_string(line) + " ", 0) == 0;
        if (detail != expected || !lineAgrees) {
            return "the comparers disagree: \"" + detail + "\", line " + std::to_string(line) +
                   ", against the reference's \"" + expected + "\"";
        }
    }
    return expected;
}

// text damaged past its middle: a backslash put before a line end, which
// splices two lines, and the next "*/" taken out, which leaves a comment
// open. The comparers are held to each other on differences found deep in
// real files this way, after many lines that are the same.
std::string damaged(const std::string& text) {
    std::string broken = text;
    const std::size_t lineEnd = broken.find('\n', broken.size() / 2);
    if (lineEnd != std::string::npos) {
        broken.insert(lineEnd, "\\");
    }
    const std::size_t close = broken.find("*/", broken.size() / 2);
    if (close != std::string::npos) {
        broken.erase(close, 2);
    }
    return broken;
}

// A run that fails or changes the meaning is a failure; so is a second run
// that does either to the first result, since that result is valid source too.
// With keepNonAscii, so is a run that loses or changes a byte above 0x7F.
FileResult checkFile(const std::vector<std::string>& command, const std::string& path,
                     const std::string& firstOut, const std::string& secondOut, bool keepNonAscii) {
    FileResult result;
    result.failure = runFormatter(command, path, firstOut);
    if (!result.failure.empty()) {
        return result;
    }
    std::string formatted = readFileBytes(firstOut);
    const std::string original = readFileBytes(path);
    result.failure = checkedDifference(original, formatted);
    if (result.failure.empty() && keepNonAscii) {
        result.failure = describeLostBytes(original, formatted);
    }
    if (!result.failure.empty()) {
        return result;
    }
    const std::string broken = checkedDifference(original, damaged(formatted));
    if (broken.rfind("the comparers disagree", 0) == 0) {
        result.failure = "on a damaged output: " + broken;
        return result;
    }
    result.failure = runFormatter(command, firstOut, secondOut);
    if (!result.failure.empty()) {
        result.failure = "on its own output: " + result.failure;
        return result;
    }
    result.ranTwice = true;
    std::string again = readFileBytes(secondOut);
    if (again != formatted) {
        result.secondRun = firstChangedLine(formatted, again);
        result.linesChanged = linesNotIn(formatted, again);
        result.codeMoved = firstMovedCode(formatted, again);
        std::string difference = checkedDifference(formatted, again);
        if (!difference.empty()) {
            result.failure = "on its own output: " + difference;
        }
    }
    return result;
}

bool isCppSource(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cc" || extension == ".cpp" ||
           extension == ".cxx";
}

// The regular files under folder, sorted; with sourcesOnly, the C++ sources
// among them.
std::vector<std::string> filesUnder(const std::string& folder, bool sourcesOnly) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && (!sourcesOnly || isCppSource(it->path()))) {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string relativeName(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size()) {
        std::size_t start = folder.size();
        while (start < path.size() && path[start] == '/') {
            ++start;
        }
        return path.substr(start);
    }
    return path;
}

// Prints the first few files whose `what` is set, with it.
void printExamples(const std::vector<std::string>& files, const std::vector<FileResult>& results,
                   std::string FileResult::*what, const std::string& folder,
                   const std::vector<std::string>& sourceFolders) {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < files.size() && shown < kExamples; ++i) {
        const std::string& text = results[i].*what;
        if (text.empty()) {
            continue;
        }
        std::string name = relativeName(files[i], folder);
        for (const std::string& sources : sourceFolders) {
            name = name == files[i] ? relativeName(files[i], sources) : name;
        }
        std::printf("  %s: %s\n", name.c_str(), text.c_str());
        ++shown;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sourceFolders;
    Converge converge = Converge::Reported;
    bool keepNonAscii = false;
    int first = 1;
    for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
        const std::string option = argv[first];
        const std::string value = argv[first + 1];
        if (option == "--sources") {
            sourceFolders.push_back(value);
        } else if (option == "--converge" && (value == "files" || value == "code")) {
            converge = value == "files" ? Converge::Files : Converge::Code;
        } else if (option == "--non-ascii" && value == "kept") {
            keepNonAscii = true;
        } else {
            std::printf("unknown option %s %s\n", option.c_str(), value.c_str());
            return 2;
        }
    }
    if (argc - first < 2) {
        std::printf(
            "usage: %s [--sources <folder>]... [--converge files|code] [--non-ascii kept] "
            "<kemptcpp> <folder> [formatting arguments...]\n",
            argv[0]);
        return 2;
    }
    std::vector<std::string> command(argv + first, argv + first + 1);
    command.insert(command.end(), argv + first + 2, argv + argc);
    std::string folder = argv[first + 1];
    std::string arguments;
    for (int i = first + 2; i < argc; ++i) {
        arguments += std::string(" ") + argv[i];
    }
    if (arguments.empty()) {
        arguments = " (defaults)";
    }

    std::vector<std::string> files =
        folder.empty() ? std::vector<std::string>() : filesUnder(folder, false);
    std::string folders = folder;
    for (const std::string& sources : sourceFolders) {
        std::vector<std::string> more = filesUnder(sources, true);
        files.insert(files.end(), more.begin(), more.end());
        folders += (folders.empty() ? "" : " and ") + sources;
    }
    if (files.empty()) {
        std::printf("no source files found under \"%s\": corpus check skipped\n", folders.c_str());
        return kSkipped;
    }

    TempDir scratch;
    std::vector<FileResult> results(files.size());
    std::atomic<std::size_t> nextFile{0};
    unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            std::string firstOut = scratch.file("run" + std::to_string(w) + ".first");
            std::string secondOut = scratch.file("run" + std::to_string(w) + ".second");
            for (std::size_t i = nextFile++; i < files.size(); i = nextFile++) {
                results[i] = checkFile(command, files[i], firstOut, secondOut, keepNonAscii);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::size_t failed = 0;
    std::size_t changedAgain = 0;
    std::size_t codeMoved = 0;
    std::size_t linesChanged = 0;
    std::size_t ranTwice = 0;
    for (const FileResult& result : results) {
        failed += result.failure.empty() ? 0 : 1;
        changedAgain += result.secondRun.empty() ? 0 : 1;
        codeMoved += result.codeMoved.empty() ? 0 : 1;
        linesChanged += result.linesChanged;
        ranTwice += result.ranTwice ? 1 : 0;
    }
    std::printf("%zu files under %s formatted with%s\n", files.size(), folders.c_str(),
                arguments.c_str());
    std::printf("meaning changed or run failed: %zu files\n", failed);
    printExamples(files, results, &FileResult::failure, folder, sourceFolders);
    std::printf("changed again by a second run: %zu of %zu files, %zu lines\n", changedAgain,
                ranTwice, linesChanged);
    printExamples(files, results, &FileResult::secondRun, folder, sourceFolders);
    std::printf("code moved by a second run: %zu of %zu files\n", codeMoved, ranTwice);
    printExamples(files, results, &FileResult::codeMoved, folder, sourceFolders);
    const bool settled = converge == Converge::Files  ? changedAgain == 0
                         : converge == Converge::Code ? codeMoved == 0
                                                      : true;
    if (!settled) {
        std::printf("a second run must change %s\n",
                    converge == Converge::Files ? "no file" : "no code line");
    }
    return failed == 0 && settled ? 0 : 1;
}
