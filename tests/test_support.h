// Helpers shared by the test suites: the real formatting pipeline run on
// in-memory text, whole-program runs as child processes, and temporary
// directories.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/queue_list.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

// Defined in the sanitizer builds, whose leak checker alloc_control's
// LeakCheck asks as well.
#if defined(__SANITIZE_ADDRESS__)
#define KEMPT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEMPT_LEAK_CHECK 1
#endif
#endif

// The name of a piece kind, as the code spells it ("CComment", ...).
const char* KindName(DataTypes kind);

// A piece as one line without its line end: its kind, the flags that are set
// (attrib, opaque, verbatim) and text, which stands for its text, in «».
std::string DescribePiece(const InputStruct& piece, const std::string& text);

// One line per piece on the queue (InputStruct), front first, as
// DescribePiece shows it with its own text.
std::string DescribePieces(const QueueList& queue);

// One line per output line on the queue (OutputStruct), front first: its
// indentation, the texts that are set, its filler.
std::string DescribeLines(const QueueList& queue);

// A heap copy (new[]) of a text, for the functions that take a text over;
// null for null.
char* HeapText(const char* pText);
char* HeapText(const std::string& text);

// Command-line defaults with programOutput off, as in a run to standard output.
Config quietConfig();

// Runs ProcessFile on `input` with `config` and returns what it wrote to the
// output stream. The result code of ProcessFile goes to *pResult when given.
std::string formatText(const Config& config, std::string_view input,
                       std::int16_t* pResult = nullptr);

// Formats input and compares the whole output with expected; a failure shows
// input, expected and actual, traced to the caller's line.
#define EXPECT_FORMAT(...) expectFormat(__FILE__, __LINE__, __VA_ARGS__)
void expectFormat(const char* file, int line, const Config& config, std::string_view input,
                  std::string_view expected);

// A printable form of a text: control bytes as \n, \t, \r, \xNN.
std::string visible(std::string_view text);

// Success when part is a beginning of whole (the whole of it included), as
// what a run that stopped part way leaves of its output must be; a failure
// shows both.
testing::AssertionResult IsBeginningOf(const std::string& whole, const std::string& part);

struct ProgramRun {
    int status = -1;     // exit status as the shell sees it (0..255), -1 if killed
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error
};

// What the standard input of a program that runProgram starts is.
enum class StandardInput {
    File,      // a file holding the input, as after `< file`
    Pipe,      // a pipe the input is written into, as an editor filters its text
    Terminal,  // a terminal (echo off) on which the input has been typed, then
               // the end of input (twice, so that a line typed without its line
               // end is delivered first)
};

// Runs the program at `path` with `args` in directory `cwd` (the current one
// when empty), feeding `input` on standard input, and collects standard output
// and standard error. What reached standard error is also copied to this
// process's standard error, so that a sanitizer's report stays in sight.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& args,
                      std::string_view input = {}, const std::string& cwd = {},
                      StandardInput kind = StandardInput::File);

// Paths of the two programs under test.
std::string kemptcppPath();
std::string crlfixPath();

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dirPath; }
    std::string file(const std::string& name) const { return dirPath + "/" + name; }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string dirPath;
};

// The bytes of the file at path. A file that cannot be read fails the test
// (it would pass for an empty one); fileBytesIfAny tells the two apart.
std::string readFileBytes(const std::string& path);
// The bytes of the file at path, or nothing when there is no file to read.
std::optional<std::string> fileBytesIfAny(const std::string& path);

// The names in the folder `path` (not "." and ".."), sorted; nothing below
// its subfolders.
std::vector<std::string> filesIn(const std::string& path);
void writeFileBytes(const std::string& path, std::string_view bytes);

// While it lives, this process's standard output (descriptor 1) writes to
// the file at `path`, opened for writing without being emptied.
class StandardOutputTo {
  public:
    explicit StandardOutputTo(const std::string& path);
    ~StandardOutputTo();
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

  private:
    int savedOutput = -1;
};

// While it lives, no file this process or a program it starts writes may grow
// past `bytes`, as on a disk that fills up: writes beyond fail (EFBIG), the
// signal that would otherwise end the writer being ignored.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved{};
    void (*pSavedHandler)(int) = nullptr;
};
