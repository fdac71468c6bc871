// Formats every file of a source tree with kemptcpp and checks that each
// result means the same to the compiler as its input (same preprocessing
// tokens, same directive ends). It also formats each result once more and
// counts the files that a second run still changes; that figure is reported
// but does not fail the check.
//
// Usage: corpus_check <kemptcpp> <folder> [formatting arguments...]
// Exit status: 0 when every file was formatted with status 0 and kept its
// meaning, 1 otherwise, 2 on a usage error, 77 (skipped) when the folder is
// missing or holds no files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "meaning/code_meaning.h"
#include "tests/test_support.h"

namespace {

constexpr int kSkipped = 77;
constexpr unsigned kSecondsPerRun = 120;  // a run that hangs is killed, and counts as failed
constexpr std::size_t kExamples = 8;

struct FileResult {
    std::string failure;    // empty when the runs succeeded and kept the meaning
    std::string secondRun;  // empty when a second run changed nothing
    bool ranTwice = false;  // the first result was sound, so it was formatted again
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

// A run that fails or changes the meaning is a failure; so is a second run
// that does either to the first result, since that result is valid source too.
FileResult checkFile(const std::vector<std::string>& command, const std::string& path,
                     const std::string& firstOut, const std::string& secondOut) {
    FileResult result;
    result.failure = runFormatter(command, path, firstOut);
    if (!result.failure.empty()) {
        return result;
    }
    std::string formatted = readFileBytes(firstOut);
    result.failure = describeDifference(readFileBytes(path), formatted);
    if (!result.failure.empty()) {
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
        std::string difference = describeDifference(formatted, again);
        if (!difference.empty()) {
            result.failure = "on its own output: " + difference;
        }
    }
    return result;
}

std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: %s <kemptcpp> <folder> [formatting arguments...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> command(argv + 1, argv + 2);
    command.insert(command.end(), argv + 3, argv + argc);
    std::string folder = argv[2];
    std::string arguments;
    for (int i = 3; i < argc; ++i) {
        arguments += std::string(" ") + argv[i];
    }
    if (arguments.empty()) {
        arguments = " (defaults)";
    }

    std::vector<std::string> files =
        folder.empty() ? std::vector<std::string>() : filesUnder(folder);
    if (files.empty()) {
        std::printf("no source files found under \"%s\": corpus check skipped\n", folder.c_str());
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
                results[i] = checkFile(command, files[i], firstOut, secondOut);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::size_t failed = 0;
    std::size_t changedAgain = 0;
    std::size_t ranTwice = 0;
    for (const FileResult& result : results) {
        failed += result.failure.empty() ? 0 : 1;
        changedAgain += result.secondRun.empty() ? 0 : 1;
        ranTwice += result.ranTwice ? 1 : 0;
    }
    std::printf("%zu files under %s formatted with%s\n", files.size(), folder.c_str(),
                arguments.c_str());
    std::printf("meaning changed or run failed: %zu files\n", failed);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < files.size() && shown < kExamples; ++i) {
        if (!results[i].failure.empty()) {
            std::printf("  %s: %s\n", relativeName(files[i], folder).c_str(),
                        results[i].failure.c_str());
            ++shown;
        }
    }
    std::printf("changed again by a second run: %zu of %zu files\n", changedAgain, ranTwice);
    shown = 0;
    for (std::size_t i = 0; i < files.size() && shown < kExamples; ++i) {
        if (!results[i].secondRun.empty()) {
            std::printf("  %s: %s\n", relativeName(files[i], folder).c_str(),
                        results[i].secondRun.c_str());
            ++shown;
        }
    }
    return failed == 0 ? 0 : 1;
}
