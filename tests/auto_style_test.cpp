// -st auto through the whole pipeline: a file already in a style of its own
// comes out unchanged, directives given after the style win, the window
// decides for the rest of the file, and a second run reads the same
// settings and changes nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formatter/infer/style_reader.h"
#include "settings/command_line.h"
#include "settings/styles.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

Config AutoConfig() {
    Config config = quietConfig();
    ApplyStyle("auto", config);
    return config;
}

struct StyledRow {
    const char* name;
    std::string text;  // in a style of its own, formatted already
};

TEST(AutoStyle, AFileInAStyleOfItsOwnStaysAsItIs) {
    const StyledRow rows[] = {
        {"two columns, labels one in, namespaces not indented",
         "namespace a {\n\nclass C {\n public:\n  int f() const {\n    if (x) {\n      return 1;\n"
         "    }\n    return 0;\n  }\n};\n\n}  // namespace a\n"},
        {"braces on their own lines, four columns, two empty lines after a function",
         "namespace a\n{\n    int f(int x)\n    {\n        switch (x)\n        {\n            case "
         "1:\n"
         "                return 2;\n        }\n        return 0;\n    }\n\n\n    int g();\n}\n"},
        {"tabs, a function's brace apart, goto labels at column 0, case labels at the switch",
         "int f(int a)\n{\n\tswitch (a) {\n\tcase 1:\n\t\tgoto out;\n\tdefault:\n\t\tbreak;\n\t}\n"
         "\tif (a) {\n\t\ta = 2;\n\t}\nout:\n\treturn a;\n}\n\nstruct s {\n\tint x;\n};\n"},
        {"three columns, directives at the depth",
         "void f() {\n   g();\n   #ifdef A\n   h();\n   #endif\n}\n"},
    };
    Config attach = quietConfig();
    ApplyStyle("attach", attach);
    for (const StyledRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FORMAT(AutoConfig(), row.text, row.text);
        // The attach style, which -st auto starts from, would change it.
        EXPECT_NE(formatText(attach, row.text), row.text);
    }
}

// The settings of a command line, as the program reads them.
Config FromCommandLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kemptcpp");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    Config config;
    char* pIn = nullptr;
    char* pOut = nullptr;
    EXPECT_EQ(ProcessCommandLine(static_cast<int>(argv.size()), argv.data(), config, pIn, pOut,
                                 nullptr, nullptr),
              0);
    config.programOutput = False;
    return config;
}

TEST(AutoStyle, DirectivesAfterTheStyleWin) {
    const std::string text = "void f() {\n  if (a) {\n    b();\n  }\n}\n";
    EXPECT_FORMAT(FromCommandLine({"-st", "auto"}), text, text);
    EXPECT_FORMAT(FromCommandLine({"-st", "auto", "-i", "4"}), text,
                  "void f() {\n    if (a) {\n        b();\n    }\n}\n");
    EXPECT_FORMAT(FromCommandLine({"-st", "auto", "-bnl"}), text,
                  "void f()\n{\n  if (a)\n  {\n    b();\n  }\n}\n");
    // Given before the style, a directive is what the style replaces.
    EXPECT_FORMAT(FromCommandLine({"-i", "4", "-st", "auto"}), text, text);
}

TEST(AutoStyle, TheWindowDecidesForTheRestOfTheFile) {
    // The window holds two-column code only; what follows it is written
    // with four and goes to two.
    std::string head;
    while (head.size() < kStyleWindowBytes) {
        head += "void f() {\n  g();\n}\n";
    }
    const std::string tail = "void h() {\n    k();\n}\n";
    const std::string formatted = formatText(AutoConfig(), head + tail);
    EXPECT_EQ(formatted.substr(formatted.size() - 20), "void h() {\n  k();\n}\n");
    // A first line longer than the window is all of it: no evidence, and
    // the attach style's four columns and one empty line after a function.
    const std::string longLine = "int x = " + std::string(kStyleWindowBytes, '1') + ";\n";
    const std::string alone =
        formatText(AutoConfig(), longLine + "void f() {\n  g();\n}\nint y;\n");
    EXPECT_EQ(alone.substr(longLine.size()), "void f() {\n    g();\n}\n\nint y;\n");
}

// The files of a folder and its subfolders with a C++ suffix, sorted.
void SourcesUnder(const std::string& folder, std::vector<std::string>& files) {
    DIR* pDir = opendir(folder.c_str());
    if (pDir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(pDir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            SourcesUnder(path, files);
            continue;
        }
        for (const char* pSuffix : {".h", ".cc", ".cpp"}) {
            const std::string suffix = pSuffix;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                files.push_back(path);
            }
        }
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings read from the window of text, as a run reads them.
Config ReadWindow(const std::string& text) {
    std::size_t end = text.size();
    if (end > kStyleWindowBytes) {
        const std::size_t lineEnd = text.find('\n', kStyleWindowBytes - 1);
        end = lineEnd == std::string::npos ? text.size() : lineEnd;
    }
    Config config = AutoConfig();
    ReadStyleOfText(text.data(), end, config);
    return config;
}

TEST(AutoStyle, ASecondRunReadsTheSameSettingsAndChangesNothing) {
    // The GoogleTest sources the corpus checks use, and this project's own
    // fixtures and examples.
    std::vector<std::string> files;
    SourcesUnder("/usr/src/googletest", files);
    SourcesUnder(std::string(SOURCE_DIR) + "/examples", files);
    SourcesUnder(std::string(FIXTURES_DIR), files);
    ASSERT_GT(files.size(), 3u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string text = ReadFile(path);
        const std::string once = formatText(AutoConfig(), text);
        EXPECT_EQ(describeConfig(ReadWindow(once)), describeConfig(ReadWindow(text)));
        EXPECT_EQ(formatText(AutoConfig(), once), once);
    }
}

}  // namespace
