// Layout faults found on real code, each a fact of a line read wrongly: a
// table of inputs that the named styles (and the flags a row names) must
// leave as they are, or lay out as the row says, and that a second run over
// the output must leave unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/test_support.h"

namespace {

using ConfigChange = void (*)(Config&);

struct FaultRow {
    const char* name;
    ConfigChange settings;
    std::string input;
    // The output of the first run; empty when it is the input itself.
    std::string expected;
};

void Google(Config& config) {
    ApplyStyle("google", config);
}
void Llvm(Config& config) {
    ApplyStyle("llvm", config);
}
void Attach(Config& config) {
    ApplyStyle("attach", config);
}

// Runs each row once on its input and once on that output.
void RunFaultRows(const std::vector<FaultRow>& rows) {
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = quietConfig();
        row.settings(config);
        const std::string& expected = row.expected.empty() ? row.input : row.expected;
        EXPECT_FORMAT(config, row.input, expected);
        EXPECT_FORMAT(config, expected, expected);
    }
}

TEST(LayoutFaults, RealCodeLaidOutAsWritten) {
    RunFaultRows({
        // A defaulted member function written over two lines: «default;» is
        // no case label, so nothing after it in the class moves.
        {"default without a colon is no label (google)", Google,
         "class A {\n public:\n  A &operator=(A &&) =\n      default;\n  void f();\n  int g;\n};\n",
         ""},
        {"default without a colon is no label (attach)", Attach,
         "class A {\n    A &operator=(A &&) =\n        default;\n    void f();\n};\n", ""},
        {"default without a colon is no label (classic)", [](Config&) {},
         "class A\n{\n    A &operator=(A &&) =\n    default;\n    void f();\n};\n", ""},
        // A lambda's body written from the statement's first line, left of
        // the continuation line that opens it, stays there with its «});».
        {"a lambda body left of its opening line keeps its offset (google)", Google,
         "void f() {\n  auto it = find_if(a.begin(),\n                    [x](int y) {\n"
         "    return x == y;\n  });\n  g();\n}\n",
         ""},
        {"a lambda body left of its opening line keeps its offset (attach)", Attach,
         "void f() {\n    auto it = find_if(a.begin(),\n                      [x](int y) {\n"
         "        return x == y;\n    });\n    g();\n}\n",
         ""},
        {"a lambda body under its opening line still moves with it", Llvm,
         "void f() {\n  g(a,\n      [x](int y) {\n        return x;\n      });\n}\n", ""},
        // A compound literal's braces hold a list, not a block.
        {"a compound literal is a brace list (google)", Google,
         "void f() {\n  i = (Info) {\n      .a = 1,\n      .b = 0};\n  g();\n}\n", ""},
        {"a compound literal is a brace list (attach)", Attach,
         "void f() {\n    return (struct point) {\n        .x = 1,\n        .y = 0};\n}\n", ""},
        {"the body of an assignment operator is still a block", Google,
         "struct A {\nA &operator=(const A &a) {\nx = a.x;\nreturn *this;\n}\n};\n",
         "struct A {\n  A &operator=(const A &a) {\n    x = a.x;\n    return *this;\n  }\n};\n"},
        // Old-style parameter declarations go on the function head up to
        // the body's brace.
        {"old-style parameter declarations keep their column (google)", Google,
         "int f(a, b)\n    int a;\n    char *b;\n{\n  return a;\n}\n", ""},
        {"old-style parameter declarations keep their column (attach)", Attach,
         "int f(a, b, c)\n    int a;\n    char *b;\n    long c;\n{\n    return a;\n}\n", ""},
        {"old-style parameter declarations keep their column (-kc)",
         [](Config& c) { c.keepContinuation = True; },
         "int f(a, b)\n  int a;\n  char *b;\n{\n    return a;\n}\n", ""},
        // A quote in a comment that the decoder left in the code beside a
        // character literal: the statement still ends at its ';'.
        {"a statement ends before a comment left in its code (google)", Google,
         "void f() {\n  if (a)\n    b = 'x';  // don't\n  c();\n}\n", ""},
        {"a statement ends before a comment left in its code (attach)", Attach,
         "void f() {\n    if (a)\n        b = 'x';  // don't\n    c();\n}\n", ""},
        {"brackets in a comment left in the code open nothing", Attach,
         "void f() {\n    b = 'x';  // f( isn't\n        c();\n}\n",
         "void f() {\n    b = 'x';  // f( isn't\n    c();\n}\n"},
        // The later lines of a block comment beside code holding a tab stay
        // where they stood from the comment's first line.
        {"a block comment after a tab in the code keeps its lines (google)", Google,
         "void f() {\n  a\tb; /* x\n           y */\n  c();\n}\n", ""},
        {"a block comment after a tab in the code keeps its lines (attach)", Attach,
         "void f() {\n    a\tb; /* x\n               y */\n    c();\n}\n", ""},
        {"a block comment after a tab in the code keeps its lines (-ic -kg)",
         [](Config& c) {
             c.indentComments = True;
             c.keepCommentGap = True;
         },
         "void f()\n{\n    a\tb; /* x\n               y */\n    c();\n}\n", ""},
        // The function spacing after a directive goes after the block
        // comment the directive leaves open, not inside it.
        {"function spacing after the comment a directive opens (-p0)",
         [](Config& c) { c.directivesAtColumn0 = True; },
         "void f()\n{\n}\n#define A 1 /* x\nmiddle\ny */\nint b;\n",
         "void f()\n{\n}\n#define A 1 /* x\nmiddle\ny */\n\n\nint b;\n"},
        {"function spacing after the comment a directive opens (google)", Google,
         "void f() {\n}\n#define A 1 /* x */ /* y\nz */\nint b;\n",
         "void f() {\n}\n#define A 1 /* x */ /* y\nz */\n\nint b;\n"},
        {"a comment closed on its directive's line holds no spacing", Llvm,
         "void f() {\n}\n#define A 1 /* x */\nint b;\n",
         "void f() {\n}\n#define A 1 /* x */\n\nint b;\n"},
        // Code glued to the closing brace of a braced initializer stays
        // glued and on its line.
        {"code after a braced initializer stays with it (-kc)",
         [](Config& c) { c.keepContinuation = True; },
         "void f()\n{\n    h{}(s);\n    a = {1} + g(h{2}, 3);\n    g(a, MyType {});\n}\n", ""},
        {"code after a braced initializer in a block on one line (-kc)",
         [](Config& c) { c.keepContinuation = True; }, "{ h{}(s); }\n", "{\n    h{}(s);\n}\n"},
        {"code after a braced initializer in a block on one line (google)", Google,
         "void f() { h{}(s); }\n", ""},
        {"a block on one line still ends its line", [](Config& c) { c.keepContinuation = True; },
         "void f()\n{\n    if (a) { b(); } c();\n}\n",
         "void f()\n{\n    if (a) { b(); }\n    c();\n}\n"},
        // A comment line that goes on from the comment beside the line
        // before stays with it: the function spacing goes after it.
        {"function spacing after the comment that goes on from #endif (google)", Google,
         "#if X\nvoid f() {\n}\n#endif // a\n       // b\n\nint c;\n", ""},
        {"function spacing after the comment that goes on from #endif (attach)", Attach,
         "#if X\nvoid f() {\n}\n#endif  // a\n        // b\nint c;\n",
         "#if X\nvoid f() {\n}\n#endif  // a\n        // b\n\nint c;\n"},
        {"function spacing after the comment that goes on from the brace (llvm)", Llvm,
         "void f() {\n} // a\n  // b\n\nint c;\n", ""},
    });
}

}  // namespace
