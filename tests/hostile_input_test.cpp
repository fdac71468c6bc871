// Hostile input for the whole kemptcpp program: degenerate, huge, binary and
// unterminated files, nesting far beyond any real source, and files that
// cannot be read or written. Each case has one exact outcome: a message and a
// failing status, or a correct output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

enum class Path {
    InputFile,      // in.cpp holding the row's input
    Directory,      // an existing directory
    MissingFolder,  // a file in a folder that does not exist
    MissingFile,    // a file that does not exist
};

enum class Check {
    Exact,        // the output file must equal `expected`
    SameVisible,  // the output's bytes above 0x20 must be the input's, in any order
    NotCreated,   // no output file afterwards (a folder at its path stays a folder)
};

struct HostileRow {
    const char* name;
    std::string input;
    std::vector<std::string> options;  // besides -fi, -fo and -no
    Path inputPath;
    Path outputPath;
    int status;
    // Everything printed on standard output ("%s" = the failing path).
    std::string message;
    Check check;
    std::string expected;
};

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t index = 0; index < times; ++index) {
        text += piece;
    }
    return text;
}

// A fixed pseudo-random byte sequence over every byte value.
std::string BinaryBytes(std::size_t size) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (std::size_t index = 0; index < size; ++index) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>((state >> 16) & 0xFF));
    }
    return bytes;
}

// Opening braces one per line, each one column deeper, then the closing ones
// back out. The empty last line the reader adds follows a closing brace at
// indentation 0, so with no function spacing it is dropped.
std::string Staircase(std::size_t depth) {
    std::string text;
    for (std::size_t level = 0; level < depth; ++level) {
        text += std::string(level, ' ') + "{\n";
    }
    for (std::size_t level = depth; level-- > 0;) {
        text += std::string(level, ' ') + "}\n";
    }
    return text;
}

std::map<unsigned char, long> VisibleBytes(const std::string& text) {
    std::map<unsigned char, long> counts;
    for (unsigned char value : text) {
        if (value > 0x20) {
            ++counts[value];
        }
    }
    return counts;
}

std::string PathFor(const TempDir& dir, Path kind, const std::string& fileName) {
    switch (kind) {
        case Path::InputFile:
            return dir.file(fileName);
        case Path::Directory:
            return dir.file("folder");
        case Path::MissingFolder:
            return dir.file("missing/" + fileName);
        case Path::MissingFile:
            return dir.file("absent.cpp");
    }
    return {};
}

std::vector<HostileRow> Rows() {
    const std::string tenMegabytes = Repeat("f(x); ", 10 * 1024 * 1024 / 6);
    return {
        {"empty file gives an empty file",
         "",
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         ""},
        {"only NUL bytes: each ends an empty line",
         std::string(1000, '\0'),
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Repeat("\n", 1000)},
        {"binary file keeps every byte above 0x20",
         BinaryBytes(64 * 1024),
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::SameVisible,
         ""},
        {"10 MB single line is written whole",
         tenMegabytes + "\n",
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         tenMegabytes.substr(0, tenMegabytes.size() - 1) + "\n"},
        {"CR-only line ends are line ends",
         "a;\rb;\r{\rc;\r}\r",
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         "a;\nb;\n{\n    c;\n}\n"},
        {"10,000 nested opening braces, one per line",
         Repeat("{\n", 10000),
         {"-i", "0"},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Repeat("{\n", 10000)},
        {"10,000 nested opening braces on one line",
         Repeat("{", 10000),
         {"-i", "0"},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Repeat("{\n", 10000)},
        {"10,000 opening braces on one line joined to the code before them",
         "x" + Repeat("{", 10000),
         {"-i", "0", "-bcl", "-qb", "20000"},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         "x" + Repeat(" {", 10000) + "\n"},
        {"2,000 nested braces, one column per level",
         Repeat("{\n", 2000) + Repeat("}\n", 2000),
         {"-i", "1", "-f", "0"},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Staircase(2000)},
        {"10,000 closing braces",
         Repeat("}\n", 10000),
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Repeat("}\n", 10000)},
        {"10,000 nested unbraced if statements",
         Repeat("if (a)\n", 10000) + "x;\n",
         {"-i", "0"},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         Repeat("if (a)\n", 10000) + "x;\n"},
        {"unterminated block comment swallows the braces",
         "int a;\n/* open\n   {\n   }\n",
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         "int a;\n/* open\n{\n}\n"},
        {"unterminated string does not hide the brace after it",
         "s = \"abc {\nx;\n}\n",
         {},
         Path::InputFile,
         Path::InputFile,
         0,
         "",
         Check::Exact,
         "s = \"abc\n{\n    x;\n}\n"},
        {"output file that is a directory",
         "int a;\n",
         {},
         Path::InputFile,
         Path::Directory,
         255,
         "Couldn't Open, or Create File %s\n",
         Check::NotCreated,
         ""},
        {"output file in a missing folder",
         "int a;\n",
         {},
         Path::InputFile,
         Path::MissingFolder,
         255,
         "Couldn't Open, or Create File %s\n",
         Check::NotCreated,
         ""},
        {"input file that does not exist",
         "",
         {},
         Path::MissingFile,
         Path::InputFile,
         255,
         "Couldn't Open, or Create File %s\n",
         Check::NotCreated,
         ""},
        // Opening a directory for reading succeeds here; only the reads fail,
        // and that must not pass for an empty input. It is refused as an
        // input that does not open: no output file is made.
        {"input that is a directory",
         "",
         {},
         Path::Directory,
         Path::InputFile,
         255,
         "Couldn't Open, or Create File %s\n",
         Check::NotCreated,
         ""},
    };
}

std::string Substitute(const std::string& message, const std::string& path) {
    std::string text = message;
    std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, path);
    }
    return text;
}

TEST(HostileInput, EachCaseEndsWithItsOneOutcome) {
    for (const HostileRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
        dir.write("in.cpp", row.input);
        std::string inPath = PathFor(dir, row.inputPath, "in.cpp");
        std::string outPath = PathFor(dir, row.outputPath, "out.cpp");
        std::vector<std::string> args = {"-fi", inPath, "-fo", outPath, "-no"};
        args.insert(args.end(), row.options.begin(), row.options.end());

        ProgramRun run = runProgram(kemptcppPath(), args);

        EXPECT_EQ(run.status, row.status);
        std::string failingPath = row.outputPath != Path::InputFile ? outPath : inPath;
        EXPECT_EQ(visible(run.output), visible(Substitute(row.message, failingPath)));
        const std::optional<std::string> output = fileBytesIfAny(outPath);
        const std::string written = output.value_or("");
        switch (row.check) {
            case Check::Exact:
                ASSERT_TRUE(output.has_value()) << "no output file";
                EXPECT_EQ(written.size(), row.expected.size());
                EXPECT_TRUE(written == row.expected)
                    << "output starts: " << visible(written.substr(0, 200))
                    << "\nexpected:      " << visible(row.expected.substr(0, 200));
                break;
            case Check::SameVisible:
                ASSERT_TRUE(output.has_value()) << "no output file";
                EXPECT_TRUE(VisibleBytes(written) == VisibleBytes(row.input));
                EXPECT_FALSE(written.empty());
                break;
            case Check::NotCreated: {
                struct stat info;
                bool isFile = stat(outPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
                EXPECT_FALSE(isFile);
                break;
            }
        }
    }
}

// A configuration file with more errors than a 16-bit count holds must still
// stop the run and ask (at a terminal, where the question is asked): a count that wraps to 0 would
// format the file as if the configuration were sound, and one that wraps below 0 would neither ask
// nor process while reporting success. The count shown stops at 32767.
TEST(HostileInput, ConfigurationErrorsBeyondTheCounterStillAsk) {
    struct CountRow {
        const char* name;
        std::size_t errorLines;
        int countShown;
    };
    const CountRow rows[] = {
        {"one error", 1, 1},
        {"32,767 errors", 32767, 32767},
        {"32,768 errors", 32768, 32767},
        {"65,536 errors", 65536, 32767},
    };
    // No line of the file is an assignment: every setting keeps its
    // configuration-file default.
    const std::string settingsReport =
        "Function Line Spacing              : 2\n"
        "Use Tabs In Indenting              : No\n"
        "Indent Spacing Length              : 4\n"
        "Comments With Code                 : 50\n"
        "Comments With No Code              : 0\n"
        "Remove Non-ASCII Chars             : No\n"
        "Non-Ascii Chars In Quotes To Octal : No\n"
        "Open Braces On New Line            : Yes\n"
        "Program Output                     : Yes\n"
        "Internal Queue Buffer Size         : 10\n";
    for (const CountRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("bad.cfg", Repeat("=\n", row.errorLines));
        dir.write("in.cpp", "int a;\n");
        ProgramRun run = runProgram(
            kemptcppPath(),
            {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp"), "-fnc", dir.file("bad.cfg")},
            "n", {}, StandardInput::Terminal);
        EXPECT_EQ(run.status, 0);
        const std::string lastError =
            "Can't Decipher At Line " + std::to_string(row.errorLines) + "\n";
        const std::string countLine = "\n" + std::to_string(row.countShown) + " Errors In " +
                                      dir.file("bad.cfg") + " Config File.\n\n";
        const std::string question =
            "\nDo You Wish To Continue To Process " + dir.file("in.cpp") + " File [Y/N] ?";
        // The last error line, the count, the report, then the question and,
        // after the answer n, only the closing lines.
        const std::string ending = question + "\nCleaning Up Dinner ... Done !";
        std::size_t countAt = run.output.find(lastError + countLine);
        ASSERT_NE(countAt, std::string::npos);
        EXPECT_EQ(visible(run.output.substr(countAt + lastError.size())),
                  visible(countLine + settingsReport + ending));
        EXPECT_FALSE(dir.exists("out.cpp")) << "declining leaves no output file";
    }
}

// A configuration file that opens but cannot be read (a directory) is one
// that cannot be opened: the run goes on with the command-line settings
// instead of the configuration-file defaults an empty file would give.
TEST(HostileInput, ConfigurationFileThatIsADirectoryIsNotRead) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    dir.write("in.cpp", "int a; // note\n");
    ProgramRun run =
        runProgram(kemptcppPath(), {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp"), "-no",
                                    "-cc", "10", "-fnc", dir.file("folder")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible("\nCouldn't Open Config File " + dir.file("folder") +
                                           "\nRead Documents For Configuration Settings"));
    EXPECT_EQ(visible(dir.read("out.cpp")), visible("int a;    // note\n"));
}

// Standard input that cannot be read (a directory redirected to it) ends like
// other stream failures: a message and a failing status, not an empty file
// formatted with success.
TEST(HostileInput, StandardInputThatCannotBeReadFails) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const std::string command = "exec '" + kemptcppPath() + "' -fo '" + dir.file("out.cpp") +
                                "' -no < '" + dir.file("folder") + "'";
    ProgramRun run = runProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(visible(run.output), visible("\n#### ERROR ! Reading Input File Failed\n"));
}

}  // namespace
