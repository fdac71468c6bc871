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
//                     [--non-ascii kept] [--ranges <seed>] [--sample <count>]
//                     <kemptcpp> <folder> [formatting arguments...]
// Every regular file under <folder> is formatted, and the C++ sources (.h,
// .hpp, .cc, .cpp, .cxx) under each --sources folder. --converge files: a
// second run that changes a file fails the check. --converge code: a second
// run that moves a code line (its indentation, or the code on it) fails it;
// only comments and empty lines may still move. --non-ascii kept: every run
// of bytes above 0x7F must come out whole (in any order, since a comment may
// move ahead of its code); the comparison of tokens does not look into
// comments, where UTF-8 text mostly stands.
//
// --ranges <seed>: each file is also formatted with -ln, on ranges drawn at
// random from the seed and the file's place in the list, and these must hold:
// - one range covering every line gives the whole-file result, byte for byte;
// - with one to three ranges at once, every line outside them comes out as
//   read, in order, none added or removed among them;
// - with each of those ranges alone, the lines before and after it come out
//   as read, and the lines it becomes equal the lines the whole-file result
//   makes of it, wherever no move crosses its edges.
// The whole-file lines of a range N:M are found by formatting the lines on
// either side of it: the run with -ln 1:N-1 writes lines N.. as read after
// the lines that 1..N-1 become, so its length tells how many lines of the
// whole-file result those make, and the run with -ln M+1:<last> tells the
// same of the lines after the range. The whole-file result minus those two
// parts is what N:M became. No move crosses the top edge when the first part
// is the same in the whole-file result and in that run (nothing was joined
// onto or taken off line N-1), and likewise for the bottom edge. A range that
// differs inside is counted by kind, the first that fits: it starts inside a
// block comment begun above it (whose lines are placed from the line before
// each) and agrees past the comment; it differs only in empty lines at its
// ends, as many in a row across each edge as in the whole-file result; a
// move crosses its top edge; its first code line continues a statement begun
// above it (with -kc, placed from that statement's first line as read; told
// from the text, see continuesStatementAbove) and differs first, not on its
// last line when a brace moves across the bottom edge; a move crosses its
// bottom edge. One of none of these kinds fails the check.
// --sample <count> (with --ranges): measures instead of checking. It draws
// <count> single ranges over all the files and prints, for the ranges, the
// lines changed outside them (must be 0: the exit status is 1 otherwise), and
// the lines inside that differ from the whole-file result, by kind, with
// examples.
// Exit status: 0 when every file was formatted with status 0, kept its
// meaning and, with --converge, settled, 1 otherwise, 2 on a usage error, 77
// (skipped) when the folders are missing or hold no files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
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

struct RangeOutcome {
    std::string failure;              // a run failed, or a line outside the range changed
    std::size_t outsideChanged = 0;   // lines before or after the range not as read
    std::size_t insideDiffering = 0;  // lines of the range not as in the whole-file result
    std::string kind;                 // why they differ; empty when they do not
    std::string example;              // the range and the first differing line
    bool unexplained = false;         // they differ, and no move across an edge tells why
};

constexpr const char* kCommentAbove =
    "a block comment begun above the range, its lines placed from the line before each";
constexpr const char* kNoMove = "no move across an edge";
constexpr const char* kBraceMoved = "a brace moved across it";
constexpr const char* kContinuationAbove =
    "a continuation of a statement begun above the range, placed from its first line as read";
constexpr const char* kBlankAtEdge =
    "empty lines that the whole-file run puts next to a line outside, written inside the range";

struct RangeTally {
    std::size_t ranges = 0;           // single ranges formatted
    std::size_t outsideChanged = 0;   // lines outside them not as read
    std::size_t differing = 0;        // ranges whose lines differ from the whole-file result
    std::size_t insideDiffering = 0;  // lines of theirs that differ
    std::map<std::string, std::pair<std::size_t, std::size_t>> kinds;  // ranges, lines
    std::map<std::string, std::vector<std::string>> examples;

    void add(const RangeOutcome& outcome, const std::string& file) {
        ++ranges;
        outsideChanged += outcome.outsideChanged;
        if (outcome.kind.empty()) {
            return;
        }
        ++differing;
        insideDiffering += outcome.insideDiffering;
        auto& kind = kinds[outcome.kind];
        ++kind.first;
        kind.second += outcome.insideDiffering;
        auto& shown = examples[outcome.kind];
        if (shown.size() < 4) {
            shown.push_back(file + " " + outcome.example);
        }
    }
    void add(const RangeTally& other) {
        ranges += other.ranges;
        outsideChanged += other.outsideChanged;
        differing += other.differing;
        insideDiffering += other.insideDiffering;
        for (const auto& kind : other.kinds) {
            kinds[kind.first].first += kind.second.first;
            kinds[kind.first].second += kind.second.second;
        }
        for (const auto& shown : other.examples) {
            auto& mine = examples[shown.first];
            for (const std::string& example : shown.second) {
                if (mine.size() < 4) {
                    mine.push_back(example);
                }
            }
        }
    }
};

struct FileResult {
    std::string failure;           // empty when the runs succeeded and kept the meaning
    std::string secondRun;         // empty when a second run changed nothing
    std::string codeMoved;         // empty when a second run moved no code line
    std::size_t linesChanged = 0;  // lines of the second result not in the first
    bool ranTwice = false;         // the first result was sound, so it was formatted again
    RangeTally ranges;             // with --ranges: the single ranges formatted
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

// The lines of a text without their line ends; a line end that ends the text
// starts no line of its own.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines = linesOf(text);
    if (!text.empty() && text.back() == '\n') {
        lines.pop_back();
    }
    if (text.empty()) {
        lines.clear();
    }
    return lines;
}

using Lines = std::vector<std::string>;

// True when lines[from, from + count) equal other[otherFrom, otherFrom + count).
bool sameLines(const Lines& lines, std::size_t from, const Lines& other, std::size_t otherFrom,
               std::size_t count) {
    if (from + count > lines.size() || otherFrom + count > other.size()) {
        return false;
    }
    return std::equal(lines.begin() + static_cast<std::ptrdiff_t>(from),
                      lines.begin() + static_cast<std::ptrdiff_t>(from + count),
                      other.begin() + static_cast<std::ptrdiff_t>(otherFrom));
}

// The lines of two blocks that a longest common subsequence leaves over, the
// larger count of the two sides: a line changed counts once, a line joined
// onto another counts once.
std::size_t linesDiffering(const Lines& a, const Lines& b) {
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const std::string& line : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = line == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return std::max(a.size(), b.size()) - row[b.size()];
}

std::string shownLine(const Lines& lines, std::size_t index) {
    if (index >= lines.size()) {
        return "<no line>";
    }
    const std::string& line = lines[index];
    return "\"" + visible(line.size() > 60 ? line.substr(0, 60) + "..." : line) + "\"";
}

std::size_t countOf(const std::string& text, const char* what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

std::string trimmed(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = line.find_last_not_of(" \t");
    return line.substr(start, end - start + 1);
}

// What moved across an edge, told from the first line where the whole-file
// result and the run formatting only the other side differ: a brace, a
// comment, or the line laid out otherwise.
std::string moveKind(const std::string& whole, const std::string& part) {
    // Where a line holds its braces: one it starts with, one it ends with.
    auto braces = [](const std::string& line) {
        const std::string text = trimmed(line);
        return std::make_pair(!text.empty() && (text[0] == '{' || text[0] == '}'),
                              !text.empty() && text.back() == '{');
    };
    if (countOf(whole, "{") != countOf(part, "{") || countOf(whole, "}") != countOf(part, "}") ||
        braces(whole) != braces(part)) {
        return kBraceMoved;
    }
    if (countOf(whole, "//") + countOf(whole, "/*") != countOf(part, "//") + countOf(part, "/*")) {
        return "a comment moved across it";
    }
    return "the line beside it laid out otherwise";
}

std::string rangeText(std::uint32_t first, std::uint32_t last) {
    return std::to_string(first) + ":" + std::to_string(last);
}

std::vector<std::string> withRanges(
    const std::vector<std::string>& command,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    std::vector<std::string> ranged = command;
    for (const auto& range : ranges) {
        ranged.push_back("-ln");
        ranged.push_back(rangeText(range.first, range.second));
    }
    return ranged;
}

// For each line of a text, from 1: the line on which the block comment that
// is open at its start began, or 0 when none is open there. Strings and
// character literals end at their line's end unless it is spliced; raw
// strings run on.
std::vector<std::size_t> commentOpenAt(const std::string& text) {
    std::vector<std::size_t> openAt(1, 0);  // index 0 unused
    std::size_t line = 1;
    std::size_t commentFrom = 0;  // the line the open block comment began on
    openAt.push_back(0);
    std::size_t i = 0;
    auto newLine = [&] {
        ++line;
        openAt.push_back(commentFrom);
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            newLine();
            ++i;
        } else if (commentFrom != 0) {
            if (text.compare(i, 2, "*/") == 0) {
                commentFrom = 0;
                i += 2;
            } else {
                ++i;
            }
        } else if (text.compare(i, 2, "/*") == 0) {
            commentFrom = line;
            i += 2;
        } else if (text.compare(i, 2, "//") == 0) {
            // To the line end, and on over spliced line ends.
            for (i += 2; i < text.size() && text[i] != '\n'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                    newLine();
                    ++i;
                }
            }
        } else if (c == '"' && i > 0 && text[i - 1] == 'R') {
            const std::size_t open = text.find('(', i);
            const std::string close =
                ")" + text.substr(i + 1, open == std::string::npos ? 0 : open - i - 1) + "\"";
            const std::size_t end =
                open == std::string::npos ? std::string::npos : text.find(close, open);
            const std::size_t stop = end == std::string::npos ? text.size() : end + close.size();
            for (++i; i < stop; ++i) {
                if (text[i] == '\n') {
                    newLine();
                }
            }
        } else if (c == '"' ||
                   (c == '\'' &&
                    (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))) {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    if (text[i + 1] == '\n') {
                        newLine();
                    }
                    ++i;
                }
            }
            i += i < text.size() && text[i] == c ? 1 : 0;
        } else {
            ++i;
        }
    }
    return openAt;
}

// The empty lines of lines[from, to) at its start (fromEnd false) or end.
std::size_t emptyRun(const Lines& lines, std::size_t from, std::size_t to, bool fromEnd) {
    std::size_t count = 0;
    while (from + count < to && lines[fromEnd ? to - 1 - count : from + count].empty()) {
        ++count;
    }
    return count;
}

// True when the lines of a range (inside) and the whole-file lines of it
// (expected) differ only in the empty lines at their ends, and at each edge
// the empty lines in a row across it are as many as in the whole-file
// result: the layout put an empty line ahead of a line outside, and since
// none may be added outside, it stands at the end of the range instead.
// inputAbove, wholeAbove: the empty lines right above the range as read and
// in the whole-file result; inputBelow, wholeBelow: those right below it.
bool blanksMovedAtEdges(const Lines& inside, const Lines& expected, std::size_t inputAbove,
                        std::size_t wholeAbove, std::size_t inputBelow, std::size_t wholeBelow) {
    const std::size_t insideStart = emptyRun(inside, 0, inside.size(), false);
    const std::size_t insideEnd =
        insideStart == inside.size() ? 0 : emptyRun(inside, 0, inside.size(), true);
    const std::size_t expectedStart = emptyRun(expected, 0, expected.size(), false);
    const std::size_t expectedEnd =
        expectedStart == expected.size() ? 0 : emptyRun(expected, 0, expected.size(), true);
    if (inside.size() - insideStart - insideEnd != expected.size() - expectedStart - expectedEnd ||
        !sameLines(inside, insideStart, expected, expectedStart,
                   inside.size() - insideStart - insideEnd)) {
        return false;
    }
    if (insideStart == inside.size()) {
        // Only empty lines: one run across both edges.
        return inputAbove + inside.size() + inputBelow == wholeAbove + expected.size() + wholeBelow;
    }
    return inputAbove + insideStart == wholeAbove + expectedStart &&
           insideEnd + inputBelow == expectedEnd + wholeBelow;
}

// True when the first code line at or after input line `first` continues a
// statement begun above it: the code line before it ends in none of ; { }
// and a colon other than "::", and is no directive. Read from the text alone, so a guess: a line
// comment is cut at its "//", and lines that begin inside a block comment are passed.
bool continuesStatementAbove(const Lines& input, const std::vector<std::size_t>& commentOpen,
                             std::uint32_t first) {
    auto code = [&](std::size_t line) {  // from 1; empty when the line holds no code
        if (line < commentOpen.size() && commentOpen[line] != 0) {
            return std::string();
        }
        const std::string& text = input[line - 1];
        return trimmed(text.substr(0, text.find("//")));
    };
    std::size_t line = first;
    while (line <= input.size() && code(line).empty()) {
        ++line;
    }
    if (line > input.size() || code(line)[0] == '#' || code(line)[0] == '}') {
        return false;
    }
    std::size_t above = line - 1;
    while (above > 0 && code(above).empty()) {
        --above;
    }
    if (above == 0) {
        return false;
    }
    const std::string previous = code(above);
    const char last = previous.back();
    return previous[0] != '#' && last != ';' && last != '{' && last != '}' &&
           (last != ':' ||
            previous.compare(previous.size() - std::min<std::size_t>(2, previous.size()), 2,
                             "::") == 0) &&
           last != '\\' &&
           (previous.size() < 2 || previous.compare(previous.size() - 2, 2, "*/") != 0);
}

// One range first:last of the file `path`, whose input lines are `input` and
// whose whole-file result is `whole`, formatted alone (see the header for the
// method). `out` is a scratch file.
RangeOutcome checkRange(const std::vector<std::string>& command, const std::string& path,
                        const Lines& input, const std::vector<std::size_t>& commentOpen,
                        const Lines& whole, std::uint32_t first, std::uint32_t last,
                        const std::string& out) {
    RangeOutcome outcome;
    const std::string name = "-ln " + rangeText(first, last);
    const std::size_t lineCount = input.size();
    const std::size_t before = first - 1;
    const std::size_t after = lineCount - last;
    std::string failure = runFormatter(withRanges(command, {{first, last}}), path, out);
    if (!failure.empty()) {
        outcome.failure = name + ": " + failure;
        return outcome;
    }
    const Lines ranged = splitLines(readFileBytes(out));
    for (std::size_t i = 0; i < before; ++i) {
        outcome.outsideChanged += i < ranged.size() && ranged[i] == input[i] ? 0 : 1;
    }
    for (std::size_t i = 0; i < after; ++i) {
        outcome.outsideChanged +=
            i < ranged.size() && ranged[ranged.size() - 1 - i] == input[lineCount - 1 - i] ? 0 : 1;
    }
    if (outcome.outsideChanged != 0 || before + after > ranged.size()) {
        outcome.outsideChanged += outcome.outsideChanged == 0 ? 1 : 0;
        outcome.failure = name + ": " + std::to_string(outcome.outsideChanged) +
                          " lines outside the range not as read (" +
                          firstChangedLine(readFileBytes(path), readFileBytes(out)) + ")";
        return outcome;
    }
    const Lines inside(ranged.begin() + static_cast<std::ptrdiff_t>(before),
                       ranged.end() - static_cast<std::ptrdiff_t>(after));

    // The lines of the whole-file result that the lines before the range
    // make, and those that the lines after it make.
    std::size_t headLines = 0;
    std::string topMove;
    if (before > 0) {
        failure = runFormatter(withRanges(command, {{1, first - 1}}), path, out);
        if (!failure.empty()) {
            outcome.failure = "-ln " + rangeText(1, first - 1) + ": " + failure;
            return outcome;
        }
        const Lines head = splitLines(readFileBytes(out));
        headLines = head.size() >= lineCount - before ? head.size() - (lineCount - before) : 0;
        if (!sameLines(whole, 0, head, 0, headLines)) {
            std::size_t i = 0;
            while (i < headLines && i < whole.size() && whole[i] == head[i]) {
                ++i;
            }
            topMove = moveKind(i < whole.size() ? whole[i] : "", i < head.size() ? head[i] : "");
        }
    }
    std::size_t tailLines = 0;
    std::string bottomMove;
    if (after > 0) {
        failure = runFormatter(
            withRanges(command, {{last + 1, static_cast<std::uint32_t>(lineCount)}}), path, out);
        if (!failure.empty()) {
            outcome.failure = "-ln " + rangeText(last + 1, static_cast<std::uint32_t>(lineCount)) +
                              ": " + failure;
            return outcome;
        }
        const Lines tail = splitLines(readFileBytes(out));
        tailLines = tail.size() >= last ? tail.size() - last : 0;
        if (tailLines > whole.size() ||
            !sameLines(whole, whole.size() - tailLines, tail, tail.size() - tailLines, tailLines)) {
            // The first line of the part that differs, from the edge down.
            const std::size_t wholeFrom = whole.size() - std::min(tailLines, whole.size());
            const std::size_t tailFrom = tail.size() - tailLines;
            std::size_t i = 0;
            while (wholeFrom + i < whole.size() && tailFrom + i < tail.size() &&
                   whole[wholeFrom + i] == tail[tailFrom + i]) {
                ++i;
            }
            bottomMove = moveKind(wholeFrom + i < whole.size() ? whole[wholeFrom + i] : "",
                                  tailFrom + i < tail.size() ? tail[tailFrom + i] : "");
        }
    }
    Lines expected;
    if (headLines + tailLines <= whole.size()) {
        expected.assign(whole.begin() + static_cast<std::ptrdiff_t>(headLines),
                        whole.end() - static_cast<std::ptrdiff_t>(tailLines));
    }
    if (inside == expected) {
        return outcome;
    }
    outcome.insideDiffering = linesDiffering(inside, expected);
    // A range that starts inside a block comment begun above it: the
    // comment's lines in the range are placed from the line before each,
    // and its first line stays as read. Past the comment's end the range
    // must agree with the whole-file result again.
    const std::size_t commentFrom = first < commentOpen.size() ? commentOpen[first] : 0;
    std::size_t commentLines = 0;
    while (commentFrom != 0 && first + commentLines <= last &&
           first + commentLines < commentOpen.size() &&
           commentOpen[first + commentLines] == commentFrom) {
        ++commentLines;
    }
    const std::size_t inputAbove = emptyRun(input, 0, before, true);
    const std::size_t inputBelow = emptyRun(input, lineCount - after, lineCount, false);
    const std::size_t wholeAbove = emptyRun(whole, 0, headLines, true);
    const std::size_t wholeBelow = emptyRun(whole, whole.size() - tailLines, whole.size(), false);
    // The comment's lines stand one for one; what follows them must be the
    // whole-file result, but for empty lines moved at the bottom edge.
    const std::size_t skipped = std::min({commentLines, inside.size(), expected.size()});
    const Lines insideRest(inside.begin() + static_cast<std::ptrdiff_t>(skipped), inside.end());
    const Lines expectedRest(expected.begin() + static_cast<std::ptrdiff_t>(skipped),
                             expected.end());
    std::size_t firstDiffering = 0;
    while (firstDiffering < inside.size() && firstDiffering < expected.size() &&
           inside[firstDiffering] == expected[firstDiffering]) {
        ++firstDiffering;
    }
    outcome.kind = kNoMove;
    if (commentFrom != 0 &&
        (insideRest == expectedRest ||
         blanksMovedAtEdges(insideRest, expectedRest, 0, 0, inputBelow, wholeBelow))) {
        outcome.kind = kCommentAbove;
    } else if (blanksMovedAtEdges(inside, expected, inputAbove, wholeAbove, inputBelow,
                                  wholeBelow)) {
        outcome.kind = kBlankAtEdge;
    } else if (!topMove.empty()) {
        outcome.kind = "top edge: " + topMove;
    } else if (commentFrom == 0 && firstDiffering == emptyRun(inside, 0, inside.size(), false) &&
               (bottomMove != kBraceMoved || firstDiffering + 1 < inside.size()) &&
               continuesStatementAbove(input, commentOpen, first)) {
        outcome.kind = kContinuationAbove;
    } else if (!bottomMove.empty()) {
        outcome.kind = "bottom edge: " + bottomMove;
    }
    outcome.unexplained = outcome.kind.rfind(kNoMove, 0) == 0;
    std::size_t i = 0;
    while (i < inside.size() && i < expected.size() && inside[i] == expected[i]) {
        ++i;
    }
    outcome.example = name + ", its line " + std::to_string(i + 1) + ": " + shownLine(inside, i) +
                      ", whole file " + shownLine(expected, i);
    return outcome;
}

// Random ranges of a file of lineCount lines: a first line anywhere, and a
// length of a few lines, a screenful or a long stretch.
std::pair<std::uint32_t, std::uint32_t> drawRange(std::mt19937& random, std::size_t lineCount) {
    static const std::uint32_t kLengths[] = {4, 30, 300};
    const auto count = static_cast<std::uint32_t>(lineCount);
    const std::uint32_t first = 1 + static_cast<std::uint32_t>(random() % count);
    const std::uint32_t longest =
        std::min(count - first + 1, kLengths[random() % std::size(kLengths)]);
    return {first, first + static_cast<std::uint32_t>(random() % longest)};
}

// Where the stretches of input lines outside the ranges stand in the output:
// the first at its start, the last at its end, those between in order. Empty
// when every stretch is found, else the first one that is not.
std::string stretchesKept(const Lines& input, const Lines& output,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;  // first index, count
    stretches.push_back({0, ranges.front().first - 1});
    std::size_t next = ranges.front().second;
    for (const auto& range : ranges) {
        if (range.first - 1 > next) {
            stretches.push_back({next, range.first - 1 - next});
        }
        next = std::max<std::size_t>(next, range.second);
    }
    stretches.push_back({next, input.size() > next ? input.size() - next : 0});
    std::size_t from = 0;
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const std::size_t start = stretches[s].first;
        const std::size_t count = stretches[s].second;
        bool found = false;
        if (s == 0) {
            found = sameLines(output, 0, input, start, count);
            from = count;
        } else if (s + 1 == stretches.size()) {
            found = output.size() >= from + count &&
                    sameLines(output, output.size() - count, input, start, count);
        } else {
            for (std::size_t at = from; at + count <= output.size() && !found; ++at) {
                found = sameLines(output, at, input, start, count);
                from = found ? at + count : from;
            }
        }
        if (!found) {
            return "the input lines " + std::to_string(start + 1) + " to " +
                   std::to_string(start + count) + " are not in the output as read";
        }
    }
    return {};
}

// The checks of --ranges on one file whose whole-file result (`formatted`)
// was sound. Returns the first failure, or empty.
std::string checkRanges(const std::vector<std::string>& command, const std::string& path,
                        const std::string& formatted, std::mt19937 random, const std::string& out,
                        RangeTally& tally) {
    const std::string original = readFileBytes(path);
    const Lines input = splitLines(original);
    const std::vector<std::size_t> commentOpen = commentOpenAt(original);
    const Lines whole = splitLines(formatted);
    if (input.empty()) {
        return {};
    }
    const auto lineCount = static_cast<std::uint32_t>(input.size());
    std::string failure = runFormatter(withRanges(command, {{1, lineCount}}), path, out);
    if (!failure.empty()) {
        return "-ln 1:" + std::to_string(lineCount) + ": " + failure;
    }
    const std::string all = readFileBytes(out);
    if (all != formatted) {
        return "-ln 1:" + std::to_string(lineCount) + " is not the whole-file result (" +
               firstChangedLine(formatted, all) + ")";
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    const std::size_t count = 1 + random() % 3;
    for (std::size_t i = 0; i < count; ++i) {
        ranges.push_back(drawRange(random, input.size()));
    }
    std::sort(ranges.begin(), ranges.end());
    std::string name;
    for (const auto& range : ranges) {
        name += " -ln " + rangeText(range.first, range.second);
    }
    failure = runFormatter(withRanges(command, ranges), path, out);
    if (!failure.empty()) {
        return name.substr(1) + ": " + failure;
    }
    const std::string made = readFileBytes(out);
    failure = stretchesKept(input, splitLines(made), ranges);
    if (failure.empty()) {
        failure = checkedDifference(original, made);
    }
    if (!failure.empty()) {
        return name.substr(1) + ": " + failure;
    }
    for (const auto& range : ranges) {
        RangeOutcome outcome =
            checkRange(command, path, input, commentOpen, whole, range.first, range.second, out);
        tally.add(outcome, path);
        if (outcome.failure.empty() && outcome.unexplained) {
            outcome.failure =
                "the lines of the range differ from the whole-file result, with "
                "no move across its edges: " +
                outcome.example;
        }
        if (!outcome.failure.empty()) {
            return outcome.failure;
        }
    }
    return {};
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

// The ranges that differ inside, by kind: how many, how many lines, examples.
void printKinds(const RangeTally& tally) {
    for (const auto& kind : tally.kinds) {
        std::printf("  %s: %zu ranges, %zu lines\n", kind.first.c_str(), kind.second.first,
                    kind.second.second);
        auto shown = tally.examples.find(kind.first);
        if (shown != tally.examples.end()) {
            for (const std::string& example : shown->second) {
                std::printf("    %s\n", example.c_str());
            }
        }
    }
}

// --sample: count single ranges drawn over all the files, each file chosen
// at random, then a range in it; each formatted alone and compared.
int measureRanges(const std::vector<std::string>& command, const std::vector<std::string>& files,
                  const std::string& folder, const std::vector<std::string>& sourceFolders,
                  const std::string& arguments, const std::string& folders, unsigned long seed,
                  std::size_t count, TempDir& scratch) {
    std::vector<Lines> inputs(files.size());
    std::vector<std::vector<std::size_t>> commentsOpen(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string text = readFileBytes(files[i]);
        inputs[i] = splitLines(text);
        commentsOpen[i] = commentOpenAt(text);
    }
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> drawn(files.size());
    for (std::size_t n = 0; n < count;) {
        const std::size_t file = random() % files.size();
        if (!inputs[file].empty()) {
            drawn[file].push_back(drawRange(random, inputs[file].size()));
            ++n;
        }
    }
    std::vector<RangeTally> tallies(files.size());
    std::vector<std::string> failures(files.size());
    std::atomic<std::size_t> nextFile{0};
    unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            std::string wholeOut = scratch.file("run" + std::to_string(w) + ".whole");
            std::string rangeOut = scratch.file("run" + std::to_string(w) + ".range");
            for (std::size_t i = nextFile++; i < files.size(); i = nextFile++) {
                if (drawn[i].empty()) {
                    continue;
                }
                failures[i] = runFormatter(command, files[i], wholeOut);
                if (!failures[i].empty()) {
                    continue;
                }
                const Lines whole = splitLines(readFileBytes(wholeOut));
                std::string name = relativeName(files[i], folder);
                for (const std::string& sources : sourceFolders) {
                    name = name == files[i] ? relativeName(files[i], sources) : name;
                }
                for (const auto& range : drawn[i]) {
                    RangeOutcome outcome = checkRange(command, files[i], inputs[i], commentsOpen[i],
                                                      whole, range.first, range.second, rangeOut);
                    tallies[i].add(outcome, name);
                    if (failures[i].empty()) {
                        failures[i] = outcome.failure;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    RangeTally tally;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        tally.add(tallies[i]);
        if (!failures[i].empty()) {
            if (failed++ < kExamples) {
                std::printf("  %s: %s\n", files[i].c_str(), failures[i].c_str());
            }
        }
    }
    std::size_t insideLines = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const auto& range : drawn[i]) {
            insideLines += range.second - range.first + 1;
        }
    }
    std::printf("%zu single ranges over %zu files under %s, formatted with%s (seed %lu)\n",
                tally.ranges, files.size(), folders.c_str(), arguments.c_str(), seed);
    std::printf("files whose runs failed or changed a line outside a range: %zu\n", failed);
    std::printf("lines outside the ranges changed: %zu\n", tally.outsideChanged);
    std::printf(
        "lines inside the ranges: %zu; ranges whose lines differ from the whole-file "
        "result: %zu, %zu lines\n",
        insideLines, tally.differing, tally.insideDiffering);
    printKinds(tally);
    return failed == 0 && tally.outsideChanged == 0 && tally.ranges == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> sourceFolders;
    Converge converge = Converge::Reported;
    bool keepNonAscii = false;
    bool ranges = false;
    unsigned long seed = 0;
    std::size_t sample = 0;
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
        } else if (option == "--ranges" && !value.empty() &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            ranges = true;
            seed = std::strtoul(value.c_str(), nullptr, 10);
        } else if (option == "--sample" && !value.empty() &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            sample = std::strtoul(value.c_str(), nullptr, 10);
        } else {
            std::printf("unknown option %s %s\n", option.c_str(), value.c_str());
            return 2;
        }
    }
    if (argc - first < 2 || (sample != 0 && !ranges)) {
        std::printf(
            "usage: %s [--sources <folder>]... [--converge files|code] [--non-ascii kept] "
            "[--ranges <seed>] [--sample <count>] <kemptcpp> <folder> [formatting arguments...]\n",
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
    if (sample != 0) {
        return measureRanges(command, files, folder, sourceFolders, arguments, folders, seed,
                             sample, scratch);
    }
    std::vector<FileResult> results(files.size());
    std::atomic<std::size_t> nextFile{0};
    unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            std::string firstOut = scratch.file("run" + std::to_string(w) + ".first");
            std::string secondOut = scratch.file("run" + std::to_string(w) + ".second");
            std::string rangeOut = scratch.file("run" + std::to_string(w) + ".range");
            for (std::size_t i = nextFile++; i < files.size(); i = nextFile++) {
                results[i] = checkFile(command, files[i], firstOut, secondOut, keepNonAscii);
                if (ranges && results[i].failure.empty()) {
                    results[i].failure =
                        checkRanges(command, files[i], readFileBytes(firstOut),
                                    std::mt19937(static_cast<std::uint32_t>(seed + i)), rangeOut,
                                    results[i].ranges);
                }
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
    if (ranges) {
        RangeTally tally;
        for (const FileResult& result : results) {
            tally.add(result.ranges);
        }
        std::printf(
            "with -ln (seed %lu): %zu single ranges, %zu lines outside them changed; "
            "%zu ranges differ inside from the whole-file result, %zu lines:\n",
            seed, tally.ranges, tally.outsideChanged, tally.differing, tally.insideDiffering);
        printKinds(tally);
        if (tally.ranges == tally.differing) {
            std::printf("no range was compared with the whole-file result\n");
            failed += 1;
        }
    }
    const bool settled = converge == Converge::Files  ? changedAgain == 0
                         : converge == Converge::Code ? codeMoved == 0
                                                      : true;
    if (!settled) {
        std::printf("a second run must change %s\n",
                    converge == Converge::Files ? "no file" : "no code line");
    }
    return failed == 0 && settled ? 0 : 1;
}
