/*
 * Checks the line end converter in two ways: as a separate program, through its exit status and
 * output, and by direct calls to ConvertLineEnds with a stream the test supplies. The program runs
 * cover conversion, usage and files that cannot be read. The direct calls cover what needs control
 * from inside the process: a missing argv[0], failing allocations and an output device that
 * refuses data. A failure is -1 from the function and 255 from the program.
 */
#include "crlfix/line_end_converter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// Input and output are std::string, not char pointers, so that a row can hold NUL bytes and keep
// its full length.
struct ConvertRow {
    const char* name;
    std::string input;
    std::string output;
};

TEST(Crlfix, RewritesEveryLineEndToOneNewline) {
    // Only CRs directly before a line end, or at the end of the file, are dropped. Rows with a NUL
    // pass an explicit length, since a plain literal would be cut there. In "ab\0\r\n" the NUL
    // ends "ab", then "\r\n" is a second line that is empty once its CR is gone, which gives
    // "ab\n\n".
    const ConvertRow rows[] = {
        {"CR LF and LF lines: nothing after the last line end", "a\r\nb\n", "a\nb\n"},
        {"several CRs before LF", "a\r\r\n", "a\n"},
        {"inner CR stays", "a\rb\n", "a\rb\n"},
        {"line of only CR", "\r\nx", "\nx\n"},
        {"last line without line end gets one", "abc", "abc\n"},
        {"empty file gives an empty output", "", ""},
        {"empty lines before the end are kept", "a\n\n\n", "a\n\n\n"},
        {"NUL ends a line and is dropped", std::string("ab\0cd", 5), "ab\ncd\n"},
        {"CR-only file is one line, trailing CRs removed", "a\rb\r\r", "a\rb\n"},
        {"high bytes pass unchanged", "\xe9\xff\r\n", "\xe9\xff\n"},
        {"CR after LF begins the next line and stays", "a\n\rb", "a\n\rb\n"},
        {"NUL then CR LF: the CR is a line of its own", std::string("ab\0\r\n", 5), "ab\n\n"},
        {"NUL at the very end ends the last line", std::string("ab\0", 3), "ab\n"},
        {"line of a million bytes comes out whole", std::string(1000000, 'q') + "\r\nz",
         std::string(1000000, 'q') + "\nz\n"},
    };
    TempDir dir;
    for (const ConvertRow& row : rows) {
        SCOPED_TRACE(row.name);
        dir.write("in.txt", row.input);
        ProgramRun run = runProgram(crlfixPath(), {dir.file("in.txt")});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(visible(run.output), visible(row.output));
    }
}

TEST(Crlfix, ExtraArgumentsHaveNoEffect) {
    TempDir dir;
    dir.write("in.txt", "a\r\n");
    ProgramRun run = runProgram(crlfixPath(), {dir.file("in.txt"), "more", "args"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "a\n");
}

TEST(Crlfix, WithoutArgumentPrintsUsageAndFails) {
    ProgramRun run = runProgram(crlfixPath(), {});
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output,
              "crlfix - Line End Converter  V1.0\n"
              "\nExpected Input & Output Files\n"
              "Usage : " +
                  crlfixPath() +
                  " <infile> > [outfile]\n"
                  "\nN.B Uses Standard Output\n");
}

TEST(Crlfix, UnopenableFileIsReportedWithoutNewline) {
    TempDir dir;
    // A directory opens but cannot be read; it must not pass for an empty file.
    for (const std::string& name : {std::string("/no/such/file.txt"), dir.path()}) {
        SCOPED_TRACE(name);
        ProgramRun run = runProgram(crlfixPath(), {name});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, "### Couldn't Open " + name + " File");
    }
}

// Runs the converter in this process with the output in memory.
std::int16_t convertInProcess(int argc, char** argv, std::string& output) {
    char* pBuffer = nullptr;
    std::size_t size = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &size);
    std::int16_t result = ConvertLineEnds(argc, argv, pOut);
    // The buffer and size of a memory stream are valid only after a flush or close, so the close
    // must come before they are read. The buffer then belongs to the caller and is released with
    // free.
    std::fclose(pOut);
    output.assign(pBuffer, size);
    std::free(pBuffer);
    return result;
}

std::int16_t convertInProcess(const std::string& path, std::string& output) {
    std::string program = "crlfix";
    // The const_cast relies on the converter leaving the path text unchanged. The closing null
    // pointer is not counted in argc, as in the arguments of main.
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    return convertInProcess(2, argv, output);
}

TEST(Crlfix, UsageNamesTheProgramAsInvoked) {
    const std::string tail =
        " <infile> > [outfile]\n"
        "\nN.B Uses Standard Output\n";
    const std::string head =
        "crlfix - Line End Converter  V1.0\n"
        "\nExpected Input & Output Files\n"
        "Usage : ";
    std::string invoked = "./tools/fixends";
    char* named[] = {invoked.data(), nullptr};
    char* nameless[] = {nullptr};
    struct Row {
        const char* name;
        int argc;
        char** argv;
        std::string output;
    } rows[] = {
        {"name as given", 1, named, head + "./tools/fixends" + tail},
        // Started with no arguments at all there is no name; the tool's own is shown.
        {"no argv[0]", 0, nameless, head + "crlfix" + tail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string output;
        EXPECT_EQ(convertInProcess(row.argc, row.argv, output), -1);
        EXPECT_EQ(output, row.output);
    }
}

TEST(Crlfix, RunningOutOfMemoryStopsAndSaysSo) {
    TempDir dir;
    dir.write("in.txt", "one\r\ntwo\r\nthree\r\n");
    const std::string message = "\n\n#### ERROR ! Memory Allocation Failed\n";
    alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        std::string output;
        // Only the conversion runs between begin and end; the checks and their own strings stay
        // outside.
        run.begin();
        const std::int16_t result = convertInProcess(dir.file("in.txt"), output);
        run.end();
        if (run.clean()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(output, "one\ntwo\nthree\n");
            return;
        }
        EXPECT_EQ(result, -1);
        // Guards the subtraction below, which is unsigned and would wrap to a huge length if the
        // output were shorter than the message.
        ASSERT_GE(output.size(), message.size());
        const std::string written = output.substr(0, output.size() - message.size());
        EXPECT_EQ(output.substr(written.size()), message);
        // How much was converted depends on which allocation failed, so any prefix is accepted:
        // "one\n" followed by the message passes, while altered or reordered text does not.
        EXPECT_TRUE(IsBeginningOf("one\ntwo\nthree\n", written));
    });
}

TEST(Crlfix, WriteFailureIsNotReportedAsSuccess) {
    TempDir dir;
    dir.write("in.txt", "line\n");
    // This device accepts an open but fails writes as if the disk were full. With ordinary
    // buffering, five bytes fail only when flushed, so the converter has to flush and check before
    // it returns; the fclose below comes too late to affect the result.
    std::FILE* pFull = std::fopen("/dev/full", "w");
    if (pFull == nullptr) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    std::string program = "crlfix";
    std::string path = dir.file("in.txt");
    char* argv[] = {program.data(), path.data(), nullptr};
    testing::internal::CaptureStderr();
    std::int16_t result = ConvertLineEnds(2, argv, pFull);
    std::string errors = testing::internal::GetCapturedStderr();
    std::fclose(pFull);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errors, "\n#### ERROR ! Writing Output Failed\n");
}

}  // namespace
