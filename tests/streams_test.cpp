// The programs on streams that are not plain files: source text arriving
// through a pipe or typed at a real terminal, the continue question answered
// there, and an output pipe whose reader goes away early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

std::vector<char*> ArgumentVector(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Everything left to read from descriptor, until the end or an error (a
// terminal whose other side has closed reports EIO).
std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}

std::string SourceText() {
    std::string text;
    for (int copy = 0; copy < 40; ++copy) {
        text += "int f" + std::to_string(copy) + "(int a)\n{\nif (a)\nreturn 1; // one\n";
        text += "switch (a)\n{\ncase 2:\na++;\nbreak;\n}\nreturn 0;\n}\n";
    }
    // Longer than any buffer on the way, so the reader sees it in pieces.
    text += "int long_line = " + std::string(200000, '1') + ";\n";
    for (int copy = 0; copy < 2000; ++copy) {
        text += "    x = " + std::to_string(copy) + ";   /* note */\n";
    }
    return text;
}

// Standard input a pipe: the text cannot be read twice or measured first,
// and it must come out exactly as from a file.
TEST(Streams, SourceFromAPipeIsFormattedAsFromAFile) {
    const std::string input = SourceText();
    TempDir dir;
    dir.write("in.cpp", input);
    ProgramRun fromFile = runProgram(kemptcppPath(), {"-fi", dir.file("in.cpp")});
    ASSERT_EQ(fromFile.status, 0);
    ASSERT_GT(fromFile.output.size(), input.size() / 2);

    int inPipe[2];
    int outPipe[2];
    ASSERT_EQ(pipe(inPipe), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    std::string path = kemptcppPath();
    std::vector<char*> argv = ArgumentVector(path, {});
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        close(inPipe[0]);
        close(inPipe[1]);
        close(outPipe[0]);
        close(outPipe[1]);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    // Odd-sized writes, so that lines arrive split at every kind of place.
    std::thread writer([&] {
        std::size_t done = 0;
        std::size_t piece = 1;
        while (done < input.size()) {
            std::size_t size = std::min(piece, input.size() - done);
            ssize_t put = write(inPipe[1], input.data() + done, size);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
            piece = piece * 3 % 8191 + 1;
        }
        close(inPipe[1]);
    });
    std::string output = ReadAll(outPipe[0]);
    writer.join();
    close(outPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output.size(), fromFile.output.size());
    EXPECT_TRUE(output == fromFile.output);
}

struct TerminalRun {
    int status = -1;     // exit status, -1 when killed
    std::string screen;  // everything the program showed on the terminal
};

// What the user types once the screen shows a prompt (after the one before).
struct TypedStep {
    std::string prompt;
    std::string typed;
};

// Runs kemptcpp with a pseudo-terminal as its standard input and output, as
// a user at a console would, typing each step in turn. The terminal keeps its
// usual line editing: it echoes what is typed, hands it over a line at a time,
// and Ctrl-D at the start of a line ends the input.
TerminalRun RunAtTerminal(const std::vector<std::string>& args,
                          const std::vector<TypedStep>& steps) {
    TerminalRun run;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    std::string slaveName = ptsname(master);
    std::string path = kemptcppPath();
    std::vector<char*> argv = ArgumentVector(path, args);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0) {
            _exit(126);
        }
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        close(master);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    std::size_t step = 0;
    std::size_t searchFrom = 0;
    for (;;) {
        // The wait only guards against a program that hangs; it asserts nothing.
        pollfd watch = {master, POLLIN, 0};
        int ready = poll(&watch, 1, 120000);
        if (ready <= 0) {
            ADD_FAILURE() << "no answer from the program; screen so far: " << visible(run.screen);
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the program has closed the terminal
        }
        run.screen.append(buffer, static_cast<std::size_t>(got));
        while (step < steps.size()) {
            std::size_t at = run.screen.find(steps[step].prompt, searchFrom);
            if (at == std::string::npos) {
                break;
            }
            const std::string& typed = steps[step].typed;
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
                ADD_FAILURE() << "could not type at the terminal";
            }
            searchFrom = at + steps[step].prompt.size();
            ++step;
        }
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Streams, ContinueQuestionIsAnsweredAtATerminal) {
    struct AnswerRow {
        const char* name;
        std::string typed;
        bool processed;
    };
    const AnswerRow rows[] = {
        {"y goes on", "y\n", true},
        {"n stops", "n\n", false},
        {"other characters are skipped until Y", "x?\nY\n", true},
        {"other characters are skipped until N", "q\nN\n", false},
        {"the end of input (Ctrl-D) stops", "\x04", false},
    };
    const std::string formatted = "int main()\n{\n    return 0;\n}\n";
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("in.cpp", "int main()\n{\nreturn 0;\n}\n");
        dir.write("bad.cfg", "USE_TABS = MAYBE\n");
        TerminalRun run = RunAtTerminal(
            {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp"), "-fnc", dir.file("bad.cfg")},
            {{"[Y/N] ?", row.typed}});
        EXPECT_EQ(run.status, 0);
        // The terminal turns each newline into CR LF on the screen.
        EXPECT_NE(run.screen.find("Syntax Error After Key Word = At Line 1\r\n"), std::string::npos)
            << visible(run.screen);
        EXPECT_NE(run.screen.find("Do You Wish To Continue To Process " + dir.file("in.cpp") +
                                  " File [Y/N] ?"),
                  std::string::npos)
            << visible(run.screen);
        // Declining leaves no output file.
        EXPECT_EQ(fileBytesIfAny(dir.file("out.cpp")),
                  row.processed ? std::optional<std::string>(formatted) : std::nullopt);
        EXPECT_EQ(run.screen.find("Feed Me") != std::string::npos, row.processed)
            << visible(run.screen);
    }
}

// Without -fi the source comes from the terminal, typed line by line and
// ended with Ctrl-D; the progress is shown on the same terminal. A question
// after configuration errors would read its answer from the source itself, so
// none is asked: the run ends with 255 before anything is read, and nothing
// is written.
TEST(Streams, SourceIsTypedAtATerminal) {
    struct TypedRow {
        const char* name;
        bool withBadConfig;
        bool namedWithFi;  // the terminal named as the source: -fi /dev/tty
        std::vector<TypedStep> steps;
        std::string formatted;
        std::string screenEnd;
        int status;
    };
    const std::string progress = "Number Of Lines Processed : ";
    const std::string source = "int main()\n{\nreturn 0;\n}\n\x04";
    const std::string formatted = "int main()\n{\n    return 0;\n}\n";
    const std::string notProcessed =
        "Internal Queue Buffer Size         : 10\r\n\r\nCleaning Up Dinner ... Done !";
    const TypedRow rows[] = {
        {"source only",
         false,
         false,
         {{progress, source}},
         formatted,
         "}\r\n4\r\nCleaning Up Dinner ... Done !",
         0},
        {"source named as /dev/tty: the report comes before anything is typed",
         false,
         true,
         {{progress, source}},
         formatted,
         "}\r\n4\r\nCleaning Up Dinner ... Done !",
         0},
        {"configuration errors: no question, nothing read, nothing written",
         true,
         false,
         {{"[Y/N] ?", "y\n"}, {progress, source}},
         "",
         notProcessed,
         255},
        {"configuration errors, the source named as /dev/tty: no question either",
         true,
         true,
         {{"[Y/N] ?", "y\n"}, {progress, source}},
         "",
         notProcessed,
         255},
    };
    for (const TypedRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("bad.cfg", "USE_TABS = MAYBE\n");
        std::vector<std::string> args = {"-fo", dir.file("out.cpp")};
        if (row.withBadConfig) {
            args.insert(args.end(), {"-fnc", dir.file("bad.cfg")});
        }
        if (row.namedWithFi) {
            args.insert(args.end(), {"-fi", "/dev/tty"});
        }
        TerminalRun run = RunAtTerminal(args, row.steps);
        EXPECT_EQ(run.status, row.status);
        // A refused run leaves no output file at all, not an empty one.
        const std::optional<std::string> written = fileBytesIfAny(dir.file("out.cpp"));
        ASSERT_EQ(written.has_value(), row.status == 0);
        if (written) {
            EXPECT_EQ(visible(*written), visible(row.formatted));
        }
        EXPECT_EQ(run.screen.find("File [Y/N] ?"), std::string::npos) << visible(run.screen);
        ASSERT_GE(run.screen.size(), row.screenEnd.size()) << visible(run.screen);
        EXPECT_EQ(visible(run.screen.substr(run.screen.size() - row.screenEnd.size())),
                  visible(row.screenEnd))
            << visible(run.screen);
    }
}

struct ClosedPipeRun {
    bool signalled = false;
    int signal = 0;
    int status = -1;
    std::string errors;  // standard error
};

// Runs the program with standard output into a pipe whose reader takes a
// little and then closes its end.
ClosedPipeRun RunIntoClosingPipe(const std::string& path, const std::vector<std::string>& args,
                                 bool ignoreBrokenPipe) {
    ClosedPipeRun run;
    int outPipe[2];
    if (pipe(outPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    std::FILE* pErrors = std::tmpfile();
    std::vector<char*> argv = ArgumentVector(path, args);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int empty = open("/dev/null", O_RDONLY);
        dup2(empty, 0);
        dup2(outPipe[1], 1);
        dup2(fileno(pErrors), 2);
        close(outPipe[0]);
        close(outPipe[1]);
        // An ignored signal stays ignored across exec, as a shell can leave it.
        signal(SIGPIPE, ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    char buffer[100];
    std::size_t taken = 0;
    while (taken < sizeof buffer) {
        ssize_t got = read(outPipe[0], buffer + taken, sizeof buffer - taken);
        if (got <= 0) {
            break;
        }
        taken += static_cast<std::size_t>(got);
    }
    close(outPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.signalled = WIFSIGNALED(status);
    run.signal = run.signalled ? WTERMSIG(status) : 0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::rewind(pErrors);
    int value;
    while ((value = std::fgetc(pErrors)) != EOF) {
        run.errors.push_back(static_cast<char>(value));
    }
    std::fclose(pErrors);
    return run;
}

// Killed by the broken pipe, or a failing status: both tell the shell the
// output is incomplete. A crash, a sanitizer report or success would not.
TEST(Streams, OutputPipeClosedEarlyEndsWithoutCrashOrSuccess) {
    TempDir dir;
    std::string big;
    for (int copy = 0; copy < 100000; ++copy) {
        big += "int x" + std::to_string(copy) + " = 1;\r\n";
    }
    dir.write("big.cpp", big);
    struct PipeRow {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        bool ignoreBrokenPipe;
    };
    const PipeRow rows[] = {
        {"kemptcpp, broken pipe signal as usual",
         kemptcppPath(),
         {"-fi", dir.file("big.cpp")},
         false},
        {"kemptcpp, broken pipe signal ignored",
         kemptcppPath(),
         {"-fi", dir.file("big.cpp")},
         true},
        {"crlfix, broken pipe signal as usual", crlfixPath(), {dir.file("big.cpp")}, false},
        {"crlfix, broken pipe signal ignored", crlfixPath(), {dir.file("big.cpp")}, true},
    };
    for (const PipeRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClosedPipeRun run = RunIntoClosingPipe(row.program, row.args, row.ignoreBrokenPipe);
        if (row.ignoreBrokenPipe) {
            EXPECT_FALSE(run.signalled) << "signal " << run.signal;
            EXPECT_EQ(run.status, 255);
        } else {
            EXPECT_TRUE((run.signalled && run.signal == SIGPIPE) ||
                        (!run.signalled && run.status != 0))
                << "signalled " << run.signalled << " signal " << run.signal << " status "
                << run.status;
        }
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
    }
}

}  // namespace

namespace {

// On a terminal a run in place shows "files done of total" on one line,
// redrawn in place and erased before each message and at the end: taken out,
// what is left is exactly what a pipe receives (where no progress is shown).
TEST(Streams, ProgressOfARunInPlaceIsShownOnATerminalOnly) {
    TempDir dir;
    for (int file = 0; file < 30; ++file) {
        dir.write("f" + std::to_string(100 + file) + ".cpp", file % 2 == 0 ? "int x;" : "int y;\n");
    }
    TerminalRun run = RunAtTerminal({"-chk", "-j", "2", "-in", dir.path()}, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.screen.find("Formatting : 0 Of 30 Files"), std::string::npos)
        << visible(run.screen);
    const std::string cleared = std::regex_replace(
        std::regex_replace(run.screen, std::regex("Formatting : [0-9]+ Of 30 Files"), ""),
        std::regex("\r +\r"), "");
    std::string piped = runProgram(kemptcppPath(), {"-chk", "-j", "2", "-in", dir.path()}).output;
    EXPECT_EQ(piped.find("Formatting"), std::string::npos);
    std::string onScreen;
    for (char c : piped) {
        onScreen += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(visible(cleared), visible(onScreen));
}

}  // namespace
