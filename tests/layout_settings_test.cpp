// The layout settings beyond the classic layout, run through the whole
// pipeline. Inputs end without a line end, which the output adds. Each table
// gives the output with the setting on and, where the setting matters, the
// output with it off, and checks that the program's two outputs differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/test_support.h"

namespace {

// One case of a table: a piece of source text and the exact text the formatter must give for it
// under two configurations that differ in one setting. RunSettingRows turns a row into two or
// three checks, depending on whether the last field is filled in.
struct SettingRow {
    // Pushed as a gtest trace while the row runs, so a failure inside the shared helper names the
    // row it came from. It also says which rule the row pins down.
    const char* name;
    // Source text as the formatter reads it. The columns in it matter where keepContinuation is on
    // or comments are indented, because the expected text then depends on the offsets as read.
    std::string input;
    // Expected output with the setting on. When the last field is empty this same text is expected
    // with the setting off as well, so such a row states that the setting must leave the input
    // alone.
    std::string withSetting;
    // The output with the setting off; empty when the setting changes nothing
    // on this input.
    std::string withoutSetting;
};

using ConfigChange = void (*)(Config&);

// Runs every row with the setting on and with it off, on top of the base
// settings (quiet, no function spacing, then `base`).
void RunSettingRows(ConfigChange setting, ConfigChange base, const std::vector<SettingRow>& rows) {
    // Both configurations are built anew for every row, so nothing a row does to its Config can
    // reach the next one.
    for (const SettingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The side without the setting is built first and completely. The other side is a copy of
        // it, which keeps the setting under test as the one difference between the two.
        Config off = quietConfig();
        // Set before the base change runs, so that a base can bring function spacing back. Tables
        // that set functionSpacing to 1 in their base depend on this order.
        off.functionSpacing = 0;
        // A table passes nullptr when the quiet configuration is already what it needs; calling
        // through the null function pointer would be undefined behaviour.
        if (base != nullptr) {
            base(off);
        }
        // The copy has to be made after the base has been applied, or the base settings would be
        // missing from this side. The setting then runs last and so wins over a base that wrote
        // the same field, which the balanceConditionals tables use.
        Config on = off;
        setting(on);
        EXPECT_FORMAT(on, row.input, row.withSetting);
        // An empty expectation is the mark for "no difference", so the row is checked against the
        // same text twice. A row therefore cannot use this field to say that the formatter gives
        // an empty text.
        if (row.withoutSetting.empty()) {
            EXPECT_FORMAT(off, row.input, row.withSetting);
        } else {
            // Compares the two real outputs with each other. If someone fills in the same text in
            // both fields, the two format checks could both pass, and this line is what shows that
            // the setting had no effect on the input.
            EXPECT_NE(formatText(on, row.input), formatText(off, row.input));
            EXPECT_FORMAT(off, row.input, row.withoutSetting);
        }
    }
}

// Directives may leave the brace depth for column 0, but what follows the hash, the code around
// them and the lines of a continued macro must not change on the way. The tables add function
// spacing and indented comments, the two features that also look at the lines next to a directive.
TEST(LayoutSettings, DirectivesAtColumn0KeepWhatStandsAfterTheHash) {
    // Comments beside code start at offset 50, whatever the indentation in front of them. In the
    // second row "#define A 1" has 11 characters, so 39 blanks follow at column 0; indented by 4
    // it ends at 15 and 35 blanks follow. Lines continued with a backslash keep their text as read
    // in both outputs, since only the first line of a directive is moved.
    RunSettingRows(
        [](Config& c) { c.directivesAtColumn0 = True; }, nullptr,
        {
            {"directives in a block go to column 0, the blanks after # stay",
             "void f()\n{\n#  if X\nx();\n#endif\n}", "void f()\n{\n#  if X\n    x();\n#endif\n}\n",
             "void f()\n{\n    #  if X\n    x();\n    #endif\n}\n"},
            {"a comment beside a directive keeps its column", "{\n#define A 1 // one\n}",
             "{\n#define A 1" + std::string(39, ' ') + "// one\n}\n",
             "{\n    #define A 1" + std::string(35, ' ') + "// one\n}\n"},
            {"the lines of a directive continued with a backslash are kept",
             "{\n#define M(x) \\\n  do { x; } \\\n  while (0)\n}",
             "{\n#define M(x) \\\n  do { x; } \\\n  while (0)\n}\n",
             "{\n    #define M(x) \\\n  do { x; } \\\n  while (0)\n}\n"},
            {"a directive at brace depth 0 stands there either way", "#include <a.h>\nint x;",
             "#include <a.h>\nint x;\n", ""},
            {"code that is not a directive keeps its depth", "{\nx = a # b;\n}",
             "{\n    x = a # b;\n}\n", ""},
        });
    // The base puts function spacing back to 1. With the setting on, the empty line waits until
    // the directives after a closing brace are over: it comes after "#endif" and, for the macro
    // continued with a backslash, after its last line "  1". With it off, the empty line follows
    // the brace at once, ahead of the directive.
    RunSettingRows(
        [](Config& c) { c.directivesAtColumn0 = True; }, [](Config& c) { c.functionSpacing = 1; },
        {
            {"function spacing goes after the directives that follow a function",
             "#ifdef A\nint f()\n{\n}\n#endif\nint g()\n{\n}\n#define M \\\n  1\nint h();",
             "#ifdef A\nint f()\n{\n}\n#endif\n\nint g()\n{\n}\n#define M \\\n  1\n\n"
             "int h();\n",
             "#ifdef A\nint f()\n{\n}\n\n#endif\nint g()\n{\n}\n\n#define M \\\n  1\n"
             "int h();\n"},
        });
    // The input already has its empty line after "#endif", and the expected text is the input plus
    // a line end on both sides. A run over text that was spaced earlier must neither drop that
    // line nor add one.
    RunSettingRows(
        [](Config& c) { c.directivesAtColumn0 = True; }, [](Config& c) { c.functionSpacing = 0; },
        {
            {"with no function spacing the empty line after the directives stays, as a second "
             "run would find it",
             "#if A\nint f()\n{\n}\n#endif\n\n#else\nint g();\n#endif",
             "#if A\nint f()\n{\n}\n#endif\n\n#else\nint g();\n#endif\n", ""},
        });
    // With comments indented, one at column 0 as read that introduces a
    // directive stays with it; one further in is indented.
    RunSettingRows(
        [](Config& c) { c.directivesAtColumn0 = True; }, [](Config& c) { c.indentComments = True; },
        {
            {"a comment at column 0 before a directive",
             "{\nint f();\n// legacy\n#ifdef X\nint g();\n#endif\n  // inside\n#if Y\n"
             "#endif\n}",
             "{\n    int f();\n// legacy\n#ifdef X\n    int g();\n#endif\n    // inside\n"
             "#if Y\n#endif\n}\n",
             "{\n    int f();\n    // legacy\n    #ifdef X\n    int g();\n    #endif\n"
             "    // inside\n    #if Y\n    #endif\n}\n"},
        });
}

// An access label is placed relative to the line of its class and not to the members. With the
// setting off it stands at the members' own depth.
TEST(LayoutSettings, AccessLabelsStandColumnsInFromTheirClass) {
    // With 2 columns per level and a label indent of 1, a label of a class at column 0 stands at 1
    // and its members at 2. For the nested struct, which starts at column 2, the label stands at 2
    // + 1 = 3 and the member at 4. The comment beside a label does not move: " public:" is 8
    // characters plus 42 blanks, "  public:" is 9 plus 41, and both reach 50. The last row lists
    // lines that begin like a label and must keep the members' depth.
    RunSettingRows(
        [](Config& c) { c.accessLabelIndent = 1; }, [](Config& c) { c.indentSpacing = 2; },
        {
            {"labels, also with words after them, one column in from the class",
             "class C\n{\npublic:\nint x;\nprotected :\nint y;\nprivate slots:\nvoid s();\n"
             "public Q_SLOTS:\nvoid t();\n};",
             "class C\n{\n public:\n  int x;\n protected :\n  int y;\n private slots:\n"
             "  void s();\n public Q_SLOTS:\n  void t();\n};\n",
             "class C\n{\n  public:\n  int x;\n  protected :\n  int y;\n  private slots:\n"
             "  void s();\n  public Q_SLOTS:\n  void t();\n};\n"},
            {"a nested class counts from its own line",
             "namespace n\n{\nstruct S\n{\nprivate:\nint x;\n};\n}",
             "namespace n\n{\n  struct S\n  {\n   private:\n    int x;\n  };\n}\n",
             "namespace n\n{\n  struct S\n  {\n    private:\n    int x;\n  };\n}\n"},
            {"a label with a comment beside it keeps the comment column",
             "class C\n{\npublic: // api\n};",
             "class C\n{\n public:" + std::string(42, ' ') + "// api\n};\n",
             "class C\n{\n  public:" + std::string(41, ' ') + "// api\n};\n"},
            {"a member on the label's line, a base list and a qualified name are no labels",
             "class C : public B\n{\npublic: int x;\nprivate::y = 1;\nprivately();\n};",
             "class C : public B\n{\n  public: int x;\n  private::y = 1;\n  privately();\n};\n",
             ""},
        });
    // Zero is a real value here and differs from leaving the setting alone: the label goes to the
    // column of the class, while the untouched configuration puts it 4 columns in, with the
    // members. Braces are joined in this table, so the class line ends with its brace and is still
    // the line the label is measured from.
    RunSettingRows(
        [](Config& c) { c.accessLabelIndent = 0; }, [](Config& c) { c.braceOnNewLine = False; },
        {
            {"0 puts the label at the class's column", "class C {\npublic:\nint x;\n};",
             "class C {\npublic:\n    int x;\n};\n", "class C {\n    public:\n    int x;\n};\n"},
        });
}

// The body of a namespace or a linkage block takes the indentation of the line that opens it,
// while the blocks inside still add their own levels. The brace pair is still counted, so its
// closing brace has to find its way back to the right column.
TEST(LayoutSettings, NamespaceBodiesStandAtTheirOpeningLine) {
    // In the first row "int y;" stands at 2, which comes from the class alone, where the other
    // output has 4. The namespace inside a function's block shows that the body is aligned with
    // its opening line and not sent to column 0: namespace, brace and "int x;" all stand at 4. The
    // last row separates the look-alikes: an extern "C" function has a body of its own and stays
    // indented by 2.
    RunSettingRows(
        [](Config& c) { c.indentNamespaces = False; }, [](Config& c) { c.indentSpacing = 2; },
        {
            {"nested and unnamed namespaces, the brace on its own line",
             "namespace a\n{\nnamespace\n{\nint x; // c\n}\nclass C\n{\nint y;\n};\n}",
             "namespace a\n{\nnamespace\n{\nint x;" + std::string(44, ' ') +
                 "// c\n}\nclass C\n{\n  int y;\n};\n}\n",
             "namespace a\n{\n  namespace\n  {\n    int x;" + std::string(40, ' ') +
                 "// c\n  }\n  class C\n  {\n    int y;\n  };\n}\n"},
            {"inline namespaces and linkage blocks, directives inside",
             "inline namespace v1 {\nextern \"C\" {\n#include <a.h>\nint f();\n}\n"
             "extern \"C++\"\n{\nint g();\n}\n}",
             "inline namespace v1\n{\nextern \"C\"\n{\n#include <a.h>\nint f();\n}\n"
             "extern \"C++\"\n{\nint g();\n}\n}\n",
             "inline namespace v1\n{\n  extern \"C\"\n  {\n    #include <a.h>\n    int f();\n  }\n"
             "  extern \"C++\"\n  {\n    int g();\n  }\n}\n"},
            {"a namespace inside a block stands at the block's depth",
             "void f()\n{\nif (a)\nb();\n{\nnamespace n {\nint x;\n}\n}\n}",
             "void f()\n{\n  if (a)\n    b();\n  {\n    namespace n\n    {\n    int x;\n    }\n  "
             "}\n}\n",
             "void f()\n{\n  if (a)\n    b();\n  {\n    namespace n\n    {\n      int x;\n    }\n  "
             "}\n}\n"},
            {"an alias, a declaration with linkage and a function are no such blocks",
             "namespace fs = std::fs;\nextern \"C\" int f();\nextern \"C\" void g()\n{\nx();\n}",
             "namespace fs = std::fs;\nextern \"C\" int f();\nextern \"C\" void g()\n{\n  "
             "x();\n}\n",
             ""},
        });
}

// Moves case labels to the column of their switch, with the statements of a group one level in
// from the label. The brace that closes the switch must come out at the switch's column whichever
// way the labels stand.
TEST(LayoutSettings, CaseLabelsStandAtTheirSwitch) {
    // In the first row the switch stands at 2. With the setting on, its labels stand at 2 and
    // their statements at 4; with it off these are 4 and 6, and the closing brace is at 2 both
    // times. A braced group closes at the label's column, and a switch inside a group takes its
    // place from the group's statements, so its labels follow it there.
    RunSettingRows(
        [](Config& c) { c.indentCaseLabels = False; },
        [](Config& c) {
            // Two columns per level keep the nested rows short, and joined braces let "case 1: {"
            // stay on one line, which the rows with braced groups need.
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
        },
        {
            {"labels at the switch, groups one level in, the brace at the switch",
             "void f() {\nswitch (x) {\ncase 1:\na();\nbreak;\ndefault:\nb();\n}\nc();\n}",
             "void f() {\n  switch (x) {\n  case 1:\n    a();\n    break;\n  default:\n    b();\n"
             "  }\n  c();\n}\n",
             "void f() {\n  switch (x) {\n    case 1:\n      a();\n      break;\n    default:\n"
             "      b();\n  }\n  c();\n}\n"},
            {"a braced group and a block inside a group",
             "switch (x) {\ncase 1: {\na();\nbreak;\n}\ncase 2:\nif (y) {\nb();\n}\nbreak;\n}",
             "switch (x) {\ncase 1: {\n  a();\n  break;\n}\ncase 2:\n  if (y) {\n    b();\n  }\n"
             "  break;\n}\n",
             "switch (x) {\n  case 1: {\n    a();\n    break;\n  }\n  case 2:\n    if (y) {\n"
             "      b();\n    }\n    break;\n}\n"},
            {"a switch inside a group without braces",
             "switch (a) {\ncase 1:\nswitch (b) {\ncase 2:\nx();\n}\nbreak;\n}",
             "switch (a) {\ncase 1:\n  switch (b) {\n  case 2:\n    x();\n  }\n  break;\n}\n",
             "switch (a) {\n  case 1:\n    switch (b) {\n    case 2:\n      x();\n  }\n  "
             "break;\n}\n"},
            {"a switch inside a group of another",
             "switch (x) {\ncase 1:\n{\nswitch (y) {\ncase 2:\nb();\n}\n}\nbreak;\n}",
             "switch (x) {\ncase 1: {\n  switch (y) {\n  case 2:\n    b();\n  }\n}\n  break;\n}\n",
             "switch (x) {\n  case 1: {\n    switch (y) {\n      case 2:\n        b();\n    }\n  "
             "}\n"
             "  break;\n}\n"},
        });
}

// A comment line ahead of a case label belongs to the label and not to the statements above it.
// Its column therefore depends on a line that comes later, and the expected texts cover labels one
// level in, labels at the switch and comments that were indented as read.
TEST(LayoutSettings, CommentsBeforeACaseLabelStandWithTheLabel) {
    // Shared by both tables below. The three comments stand at column 0 and cover the first label
    // of the switch, a label after a group without braces and a label after a braced group.
    const std::string input =
        "switch (x) {\n// first\ncase 1:\na();\n// second\ncase 2: {\nb();\n}\n// rest\n"
        "default:\nc();\n}";
    // Case labels one level in, and at their switch. The columns as read are
    // known with keepContinuation.
    RunSettingRows([](Config& c) { c.indentComments = True; },
                   [](Config& c) {
                       // With the setting on, "// second" follows "a();" at column 4 and yet goes
                       // to column 2, because "case 2" stands there. With it off, the three
                       // comments stay at column 0, where they were read.
                       c.indentSpacing = 2;
                       c.braceOnNewLine = False;
                       // Needed on both sides: it makes the formatter keep the columns as read,
                       // which the choice between the label and the group above is based on.
                       c.keepContinuation = True;
                   },
                   {
                       {"labels indented", input,
                        "switch (x) {\n  // first\n  case 1:\n    a();\n  // second\n"
                        "  case 2: {\n    b();\n  }\n  // rest\n  default:\n    c();\n}\n",
                        "switch (x) {\n// first\n  case 1:\n    a();\n// second\n  case 2: {\n"
                        "    b();\n  }\n// rest\n  default:\n    c();\n}\n"},
                   });
    // The same text goes inside a function here. At file depth the switch and its labels would
    // stand at column 0, where the comments are anyway, so the two outputs would be equal and the
    // check for a difference would fail. Inside f the labels stand at 2, and the comments visibly
    // join them.
    RunSettingRows([](Config& c) { c.indentComments = True; },
                   [](Config& c) {
                       c.indentSpacing = 2;
                       c.braceOnNewLine = False;
                       // Part of the base and so off on both sides; the setting under test remains
                       // the indentation of comments.
                       c.indentCaseLabels = False;
                       c.keepContinuation = True;
                   },
                   {
                       {"labels at the switch", "void f() {\n" + input + "\n}",
                        "void f() {\n  switch (x) {\n  // first\n  case 1:\n    a();\n  // second\n"
                        "  case 2: {\n    b();\n  }\n  // rest\n  default:\n    c();\n  }\n}\n",
                        "void f() {\n  switch (x) {\n// first\n  case 1:\n    a();\n// second\n"
                        "  case 2: {\n    b();\n  }\n// rest\n  default:\n    c();\n  }\n}\n"},
                   });
    // A comment that stood right of the label as read stays in the group
    // above; one at the label's column goes with the label.
    Config style = quietConfig();
    style.functionSpacing = 0;
    // The assertion ends the test when the style could not be applied. Going on would run the
    // check below with the quiet configuration and report a confusing difference in layout.
    ASSERT_TRUE(ApplyStyle("llvm", style));
    // As read, the labels stand at column 2. "// fall through" stands at 4, right of "case 2", and
    // so keeps the depth of the group above it, which is 2 in the output. "// the rest" stands at
    // 2, level with "default", and goes with the label to column 0.
    EXPECT_FORMAT(style,
                  "switch (x) {\n    // two\n  case 1:\n    a();\n    // fall through\n  case 2:\n"
                  "  // the rest\n  default:\n    c();\n}",
                  "switch (x) {\n  // two\ncase 1:\n  a();\n  // fall through\ncase 2:\n"
                  "// the rest\ndefault:\n  c();\n}\n");
}

// With cuddled braces the code that follows a closing brace stays on the brace's line. The
// formatter must then do the bookkeeping of a block's end in the middle of a line: depth, function
// spacing, case groups and statements governed by a keyword. The tables go through these with
// joined braces, with braces on their own lines and with function spacing.
TEST(LayoutSettings, CuddledBracesKeepTheCodeAfterThem) {
    // Has no capture, so it converts to the function pointer that RunSettingRows takes, and the
    // four tables of this test can share it.
    const auto cuddle = [](Config& c) { c.cuddleBraces = True; };
    // Joining is more than gluing "else" to a brace. In the governed row the "for" below "else"
    // stands at 4, so its body goes to 6 and its brace closes at 4, where the other output closes
    // at 2. After a finished statement such as "Result r;" an opening brace gets its own line,
    // because it begins a block of its own. Short blocks that close on their line are kept whole.
    // Code after "};" still goes to the next line.
    RunSettingRows(
        cuddle,
        [](Config& c) {
            // Joined braces matter for these rows: forms like "} else {" on one line need both the
            // opening and the closing brace to stay with the code.
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
        },
        {
            {"else, else if, catch and the while of a do loop",
             "void f() {\nif (a) {\nb();\n} else if (c) {\nd();\n} else {\ne();\n}\ntry {\ng();\n"
             "} catch (...) {\nh();\n}\ndo {\ni();\n} while (0);\n}",
             "void f() {\n  if (a) {\n    b();\n  } else if (c) {\n    d();\n  } else {\n    "
             "e();\n  }\n"
             "  try {\n    g();\n  } catch (...) {\n    h();\n  }\n  do {\n    i();\n  } while "
             "(0);\n}\n",
             "void f() {\n  if (a) {\n    b();\n  }\n  else if (c) {\n    d();\n  }\n  else {\n    "
             "e();\n"
             "  }\n  try {\n    g();\n  }\n  catch (...) {\n    h();\n  }\n  do {\n    i();\n  }\n"
             "  while (0);\n}\n"},
            {"a lambda's closing line, a brace list in a call and a lambda inside a call",
             "{\ng(a, [] {\nh();\n});\nm({\n1,\n}, b);\nk(a, {1, 2}, b);\nfoo([](int x) { return "
             "x; });\n}",
             "{\n  g(a, [] {\n    h();\n  });\n  m( {\n    1,\n  }, b);\n  k(a, {1, 2}, b);\n"
             "  foo([](int x) { return x; });\n}\n",
             "{\n  g(a, [] {\n    h();\n  }\n  );\n  m( {\n    1,\n  }\n  , b);\n  k(a, {1, 2}\n  "
             ", b);\n"
             "  foo([](int x) { return x; }\n  );\n}\n"},
            {"a block that opens and closes on its line stays whole behind its code",
             "struct A { // c\nA() : a(1) {} int f() { return a; } int m[2] = { {1}, {2} };\n};",
             "struct A {" + std::string(40, ' ') +
                 "// c\n  A() : a(1) {} int f() { return a; } int m[2] = {{1}, {2}};\n};\n",
             "struct A {" + std::string(40, ' ') +
                 "// c\n  A() : a(1) {}\n  int f() {\n    return a;\n  }\n  int m[2] = { {\n      "
                 "1\n    }\n"
                 "    , {\n      2\n    }\n  };\n};\n"},
            {"blanks inside a block of statements, none inside a list",
             "struct A { // c\nint f() { return {a, b}; } void g() { if (a) { b(); } }\n};",
             "struct A {" + std::string(40, ' ') +
                 "// c\n  int f() { return {a, b}; } void g() { if (a) { b(); } }\n};\n",
             "struct A {" + std::string(40, ' ') +
                 "// c\n  int f() {\n    return {\n      a, b\n    };\n  }\n  void g() {\n    if "
                 "(a) {\n"
                 "      b();\n    }\n  }\n};\n"},
            {"a block opened by a statement that a keyword governs moves with it",
             "void f() {\nif (a)\nb();\nelse\nfor (;;) {\nc();\n}\nfor (x : y)\nif (x) {\ng();\n"
             "} else {\nh();\n}\nif (a)\nswitch (b) {\ncase 1:\nx();\n}\nk();\n}",
             "void f() {\n  if (a)\n    b();\n  else\n    for (;;) {\n      c();\n    }\n"
             "  for (x : y)\n    if (x) {\n      g();\n    } else {\n      h();\n    }\n"
             "  if (a)\n    switch (b) {\n      case 1:\n        x();\n    }\n  k();\n}\n",
             "void f() {\n  if (a)\n    b();\n  else\n    for (;;) {\n    c();\n  }\n"
             "  for (x : y)\n    if (x) {\n    g();\n  }\n  else {\n    h();\n  }\n"
             "  if (a)\n    switch (b) {\n    case 1:\n      x();\n  }\n  k();\n}\n"},
            {"an else without braces governs the next line", "if (a) {\nb();\n} else\nc();\nd();",
             "if (a) {\n  b();\n} else\n  c();\nd();\n",
             "if (a) {\n  b();\n}\nelse\n  c();\nd();\n"},
            {"an opening brace after a finished statement opens a block of its own",
             "void f() {\nResult r;\n{\ng(r);\n}\nstruct Obj {};\n{\n}\nfor (;;)\n{\n}\n}",
             "void f() {\n  Result r;\n  {\n    g(r);\n  }\n  struct Obj {};\n  {\n  }\n"
             "  for (;;) {\n  }\n}\n",
             "void f() {\n  Result r; {\n    g(r);\n  }\n  struct Obj {}; {\n  }\n"
             "  for (;;) {\n  }\n}\n"},
            {"nor after a brace joined already, or a block kept whole",
             "TEST(A, B) {\n{\nf();\n}\n{ g(); }\n{\n}\n}",
             "TEST(A, B) {\n  {\n    f();\n  }\n  { g(); }\n  {\n  }\n}\n",
             "TEST(A, B) { {\n    f();\n  }\n  { g(); } {\n  }\n}\n"},
            {"a comment beside keeps its column; «};» keeps nothing after it",
             "{\nif (a) {\n} else { // no\n}\n};\nint x;",
             "{\n  if (a) {\n  } else {" + std::string(40, ' ') + "// no\n  }\n};\nint x;\n",
             "{\n  if (a) {\n  }" + std::string(47, ' ') + "// no\n  else {\n  }\n};\nint x;\n"},
        });
    // With the columns as read (keepContinuation), a braced initializer glued
    // to its name stays glued, and one written with a blank keeps it.
    RunSettingRows(
        cuddle,
        [](Config& c) {
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
            // Part of the base, so the columns as read are known on both sides. That is what lets
            // the expected texts tell "ConvertToAll{}" from "MyType {}", and it already keeps the
            // code after a braced initializer on its line, which is why two of these rows expect
            // no difference.
            c.keepContinuation = True;
        },
        {
            {"a lambda inside a condition: the statement after the condition is governed",
             "void f() {\nif (all_of(D, [](Node* P) {\nreturn P->A;\n}))\nA = No;\nfor (int i = "
             "0;\n"
             "     i < n;) {\nif (x)\ny();\n}\nb();\n}",
             "void f() {\n  if (all_of(D, [](Node* P) {\n    return P->A;\n  }))\n    A = No;\n"
             "  for (int i = 0;\n       i < n;) {\n    if (x)\n      y();\n  }\n  b();\n}\n",
             "void f() {\n  if (all_of(D, [](Node* P) {\n    return P->A;\n  }\n  ))\n  A = No;\n"
             "  for (int i = 0;\n       i < n;) {\n    if (x)\n      y();\n  }\n  b();\n}\n"},
            {"the glue is read at the piece's own place, past an earlier comma on the line",
             "void f() {\nEXPECT_CALL(mock, Call).WillOnce(DoAll(InitialAction{}, "
             "FinalAction{}));\n}",
             "void f() {\n  EXPECT_CALL(mock, Call).WillOnce(DoAll(InitialAction{}, "
             "FinalAction{}));\n}\n",
             // keepContinuation alone keeps the code after a braced
             // initializer on its line too.
             ""},
            {"no blank after an opening parenthesis, before a member, or where none was read; the "
             "blanks read inside a list stay",
             "void f() {\nEXPECT_THAT(0, AllOfArray<int>({}));\nEXPECT_EQ(ConvertToAll{}, "
             "MyType{});\nx = T{ endpoint_type{}.protocol() };\ng(a, MyType {});\n}",
             "void f() {\n  EXPECT_THAT(0, AllOfArray<int>({}));\n  EXPECT_EQ(ConvertToAll{}, "
             "MyType{});\n  x = T{ endpoint_type{}.protocol() };\n  g(a, MyType {});\n}\n",
             ""},
        });
    // No base is given, so the quiet configuration puts opening braces on their own lines, 4
    // columns per level. "} else" still stays together and only the opening brace after it moves
    // down. In the second row the "for" line runs past offset 50, so its comment goes to a line of
    // its own ahead of the code; the "if" above must still govern the "for" and its block, which
    // stand at 8.
    RunSettingRows(
        cuddle, nullptr,
        {
            {"with braces on lines of their own the brace goes to the next line",
             "if (a) {\nb();\n} else {\nc();\n}", "if (a)\n{\n    b();\n} else\n{\n    c();\n}\n",
             "if (a)\n{\n    b();\n}\nelse\n{\n    c();\n}\n"},
            {"a governed statement's block moves with it also when its comment goes ahead of it",
             "void f() {\nif (a)\nfor (int iiiiiiiiiiiiiiii = 0; iiiiiiiiiiii < 10; ++i) // c\n{\n"
             "x();\n}\n}",
             "void f()\n{\n    if (a)\n" + std::string(50, ' ') +
                 "// c\n        for (int iiiiiiiiiiiiiiii = 0; iiiiiiiiiiii < 10; ++i)\n        {\n"
                 "            x();\n        }\n}\n",
             "void f()\n{\n    if (a)\n" + std::string(50, ' ') +
                 "// c\n        for (int iiiiiiiiiiiiiiii = 0; iiiiiiiiiiii < 10; ++i)\n    {\n"
                 "        x();\n    }\n}\n"},
            {"a governed statement's block moves with it, its braces on lines of their own",
             "else\nfor (;;)\n{\nc();\n}\nd();",
             "else\n    for (;;)\n    {\n        c();\n    }\nd();\n",
             "else\n    for (;;)\n{\n    c();\n}\nd();\n"},
        });
    // Function spacing has to wait for the end of the whole closing line. In the first row the
    // empty line follows "});", whereas without cuddling it falls between the brace and ");". In
    // the second row "} b();" ends the switch and its case group in one line, so "c();" must come
    // back to column 0 after the empty line.
    RunSettingRows(cuddle, [](Config& c) { c.functionSpacing = 1; },
                   {
                       {"a closing line at column 0 is followed by the function spacing",
                        "run([] {\nx();\n});\nint y;", "run([]\n{\n    x();\n});\n\nint y;\n",
                        "run([]\n{\n    x();\n}\n\n);\nint y;\n"},
                       {"a case group ends at the switch's closing line",
                        "switch (x)\n{\ncase 1:\na();\n} b();\nc();",
                        "switch (x)\n{\n    case 1:\n        a();\n} b();\n\nc();\n",
                        "switch (x)\n{\n    case 1:\n        a();\n}\n\nb();\nc();\n"},
                   });
}

// The state of the open lists is needed when a new input line is made, which can be after earlier
// lines have already been joined and changed. This test fixes that the answer does not depend on
// how many lines are held back at the time.
TEST(LayoutSettings, ContinuationListsOutliveTheBracesJoinedToTheirLines) {
    // With a short queue the brace of «for (...) {» is joined to its line
    // before the next input line is made: the list open around them must
    // still be known there.
    RunSettingRows([](Config& c) { c.keepContinuation = True; },
                   [](Config& c) {
                       // The input already has the layout these settings give, so the expected
                       // output is the input plus its line end, with keepContinuation on and off.
                       c.indentSpacing = 2;
                       c.braceOnNewLine = False;
                       c.cuddleBraces = True;
                       // Set very low so that lines are finished while the brace list of DEBUG is
                       // still open. If that list were lost, the lines after the inner "for" block
                       // could no longer be placed by it.
                       c.queueBuffer = 2;
                   },
                   {
                       {"a block inside a brace argument",
                        "void f() {\n  DEBUG(x, {\n    for (auto &I : S) {\n      a();\n    }\n  "
                        "});\n  c();\n}",
                        "void f() {\n  DEBUG(x, {\n    for (auto &I : S) {\n      a();\n    }\n  "
                        "});\n  c();\n}\n",
                        ""},
                   });
}

// Checks that the formatter's own output is a fixed point. That is at risk here because the first
// run sees the brace at the end of a line and the second sees it at the start of one, and both
// must come to the same column.
TEST(LayoutSettings, ABraceArgumentPutOnItsOwnLineStandsWhereTheNextRunReadsIt) {
    // With braces on lines of their own, the «{» cut from the end of
    // «[](auto... m) {» stands at its statement's indentation: a second run,
    // which reads it first on its line, leaves it there.
    Config config = quietConfig();
    // Built by hand and not through RunSettingRows, because one text serves as the output of the
    // first check and as both input and output of the second. The helper has no row form for that.
    config.functionSpacing = 0;
    config.keepContinuation = True;
    config.cuddleBraces = True;
    // The statement below "else" stands at 8. The line with the lambda's head was read 2 columns
    // right of "return" and is written at 8 + 2 = 10. The brace cut from its end goes to 8, the
    // statement's own indentation, and the body one level further to 12.
    const std::string formatted =
        "void f()\n{\n    if (a)\n        x();\n    else\n        return g(\n"
        "          [](auto... m)\n        {\n            a();\n        },\n        b);\n}\n";
    // First run: the brace is read at the end of the lambda's line and is moved down by the
    // formatter.
    EXPECT_FORMAT(config,
                  "void f() {\nif (a)\nx();\nelse\nreturn g(\n  [](auto... m) {\n    a();\n"
                  "  },\n  b);\n}",
                  formatted);
    // Second run: the brace now starts its line. The text ends with a line end already, and the
    // expected text shows that no second one is added.
    EXPECT_FORMAT(config, formatted, formatted);
}

// The first line of a statement is placed by depth; the lines that continue it keep their distance
// from it as read. In the row with the call to foo, "x" was read at column 0 and "b" at 8, so when
// "x" moves to 2, "b" moves to 10. The rows then vary where the first line begins, what counts as
// a continuation and what happens to lines that stood left of their statement.
TEST(LayoutSettings, ContinuationLinesKeepTheirOffsetFromTheFirstLine) {
    // Distances are measured between code and code. With "{ x = f(1," the "x" was read at column 2
    // and the next line at 7, a distance of 5, so from 2 it goes to 7. A tab takes the line to
    // column 8 and 6 blanks to 14, against an "x" at 8: a distance of 6 and a result of 8. A line
    // left of its statement is not given a negative distance; it goes to the statement's
    // indentation, or stays at column 0 if it was read there inside brackets.
    RunSettingRows(
        [](Config& c) { c.keepContinuation = True; },
        [](Config& c) {
            // Two columns per level make a moved first line differ from its position as read in
            // most rows, so an offset taken from the wrong line shows up in the expected text.
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
        },
        {
            {"a brace first on its line after a block's brace opens a block, not a list",
             "TEST(A, B) {\n  struct ReturnInt {\n    int operator()() && { return 17; }\n"
             "    int operator()() const& { return 19; }\n  };\n}\n\n"
             "TEST(C, D) {\n  {\n    struct Return17 {\n      int operator()() && { return 17; }\n"
             "    };\n\n    MockFunction<int()> mock;\n  }\n}",
             "TEST(A, B) {\n  struct ReturnInt {\n    int operator()() && { return 17; }\n"
             "    int operator()() const& { return 19; }\n  };\n}\nTEST(C, D) { {\n"
             "    struct Return17 {\n      int operator()() && { return 17; }\n"
             "    };\n\n    MockFunction<int()> mock;\n  }\n}\n",
             ""},
            {"parameters and arguments move with their first line",
             "void f(int a,\n       int b) {\nx = foo(a,\n        b);\n}",
             "void f(int a,\n       int b) {\n  x = foo(a,\n          b);\n}\n",
             "void f(int a,\nint b) {\n  x = foo(a,\n  b);\n}\n"},
            {"a first line raised by a keyword takes its continuation along",
             "if (a)\nx = f(1,\n      2);\ny();", "if (a)\n  x = f(1,\n        2);\ny();\n",
             "if (a)\n  x = f(1,\n2);\ny();\n"},
            {"a comment beside a continuation line keeps its column",
             "{\nx = f(1, // a\n      2); // b\n}",
             "{\n  x = f(1," + std::string(40, ' ') + "// a\n        2);" + std::string(39, ' ') +
                 "// b\n}\n",
             "{\n  x = f(1," + std::string(40, ' ') + "// a\n  2);" + std::string(45, ' ') +
                 "// b\n}\n"},
            {"columns are those of the code as read, after a brace or a comment before it",
             "{ x = f(1,\n       2);\n  /* c */ y = g(1,\n                2);\n}",
             "{\n  x = f(1,\n       2);\n  y = g(1," + std::string(40, ' ') +
                 "/* c */\n        2);\n}\n",
             "{\n  x = f(1,\n  2);\n  y = g(1," + std::string(40, ' ') + "/* c */\n  2);\n}\n"},
            {"a tab counts to the next multiple of 8", "{\n\tx = f(1,\n\t      2);\n}",
             "{\n  x = f(1,\n        2);\n}\n", "{\n  x = f(1,\n  2);\n}\n"},
            {"an initializer list and a conditional expression",
             "A::A()\n    : a(1),\n      b(2) {}\nint y = c ? 1\n          : 2;",
             "A::A()\n    : a(1),\n      b(2) {}\nint y = c ? 1\n          : 2;\n",
             "A::A()\n: a(1),\nb(2) {}\nint y = c ? 1\n: 2;\n"},
            {"directives between the lines of a statement are passed over",
             "x = f(1,\n#if A\n      2,\n#endif\n      3);",
             "x = f(1,\n#if A\n      2,\n#endif\n      3);\n",
             "x = f(1,\n#if A\n2,\n#endif\n3);\n"},
            {"a template's parameter list",
             "template <typename T,\n          typename U>\nclass X;",
             "template <typename T,\n          typename U>\nclass X;\n",
             "template <typename T,\ntypename U>\nclass X;\n"},
            {"a line left of its first line stands at the first line's indentation",
             "{\n    x = f(1,\n  2);\n}", "{\n  x = f(1,\n  2);\n}\n", ""},
            {"a line at column 0 left of its first line stays at column 0",
             "{\n    x = f(1,\n2);\n}", "{\n  x = f(1,\n2);\n}\n", "{\n  x = f(1,\n  2);\n}\n"},
            {"outside brackets a line left of its first line stands at its indentation",
             "{\n    int x =\n5;\n}", "{\n  int x =\n  5;\n}\n", ""},
            {"a line left of a first line that followed code on its line stands at its "
             "indentation",
             "{    x = f(1,\n2);\n}", "{\n  x = f(1,\n  2);\n}\n", ""},
            {"labels, enumerators and a block's lines begin statements of their own",
             "switch (x) {\ncase 1:\n      f();\n}\nenum E {\n  A,\n  B\n};\nif (a) {\n    "
             "h();\n}",
             "switch (x) {\n  case 1:\n    f();\n}\nenum E {\n  A,\n  B\n};\nif (a) {\n  "
             "h();\n}\n",
             ""},
            {"a lambda's body and its closing line keep their offsets as read, no further left "
             "than brace depth",
             "g(a, [] {\n    h();\n});\nreturn [=](Q q) {\n         use(q);\n       };\n"
             "k(b, [] {\nx();\n});",
             "g(a, [] {\n    h();\n}\n);\nreturn [=](Q q) {\n         use(q);\n       };\n"
             "k(b, [] {\n  x();\n}\n);\n",
             "g(a, [] {\n  h();\n}\n);\nreturn [=](Q q) {\n  use(q);\n};\nk(b, [] {\n  "
             "x();\n}\n);\n"},
        });
    // Adds cuddled braces to the base, so a closing brace can be followed by more of the same
    // statement, as in "}, 2);". A brace that belongs to an expression must then not be laid out
    // as a block. "return LLT{false, true," moves from 0 to 2 and its last element from 11 to 13,
    // while "struct X{" gets its blank and opens a block. The rows after it check that such lists
    // end at their own brace, so that the lines below return to the right depth.
    RunSettingRows(
        [](Config& c) { c.keepContinuation = True; },
        [](Config& c) {
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
            // Set on both sides, so the broken-up lists in the outputs without the setting come
            // from the missing continuation handling and not from a difference in how closing
            // braces are joined.
            c.cuddleBraces = True;
        },
        {
            // A list opened on a moved line, and a lambda closed inside a list, end
            // where their braces do: the lines after them keep their depth.
            {"a brace glued to a name opens a list, one after a keyword a block",
             "LLT f() {\nreturn LLT{false, true,\n           a};\nx = std::vector<int>{1,\n"
             "                     2};\n}\nstruct X{\nint a;\n};",
             "LLT f() {\n  return LLT{false, true,\n             a};\n  x = std::vector<int>{1,\n"
             "                       2};\n}\nstruct X {\n  int a;\n};\n",
             "LLT f() {\n  return LLT {\n    false, true,\n    a\n  };\n  x = std::vector<int> {\n"
             "    1,\n    2\n  };\n}\nstruct X {\n  int a;\n};\n"},
            {"a brace between two literals that the decoder left in the code is closed there",
             "void f() {\nEXPECT_EQ(x,\n          F(false, \"Equals\", {\"a\"}, {\"5\"}));\n"
             "return G({\"TEST_TMPDIR\", \"TEMP\"}, \"t\");\ny();\n}",
             "void f() {\n  EXPECT_EQ(x,\n            F(false, \"Equals\", {\"a\"}, {\"5\"}));\n"
             "  return G({\"TEST_TMPDIR\", \"TEMP\"}, \"t\");\n  y();\n}\n",
             "void f() {\n  EXPECT_EQ(x,\n  F(false, \"Equals\", {\"a\"}, {\"5\"\n}));\n"
             "return G( {\n  \"TEST_TMPDIR\", \"TEMP\"}, \"t\");\n  y();\n}\n"},
            {"lists and the blocks inside them close where they close",
             "const int\n    Table = {\n        F({{A, 0},\n           {B, 0}}),\n};\nint x;\n"
             "int f() {\n  return {[a]() {\n    b();\n  },\n  c};\n}\nint y;",
             "const int\n    Table = {\n        F({{A, 0},\n           {B, 0}}),\n};\nint x;\n"
             "int f() {\n  return {[a]() {\n    b();\n  },\n  c};\n}\nint y;\n",
             "const int\nTable = {\n  F( {\n    {A, 0},\n    {B, 0}\n  }),\n};\nint x;\n"
             "int f() {\n  return {\n    [a]() {\n      b();\n    },\n    c\n  };\n}\nint y;\n"},
            {"a lambda inside a call moves its body with its line",
             "{\n  x = f(\n      [](int n) {\n        if (n) {\n          g();\n        }\n"
             "        return n;\n      },\n      1);\n  y();\n}",
             "{\n  x = f(\n      [](int n) {\n        if (n) {\n          g();\n        }\n"
             "        return n;\n      },\n      1);\n  y();\n}\n",
             "{\n  x = f(\n  [](int n) {\n    if (n) {\n      g();\n    }\n    return n;\n  },\n"
             "  1);\n  y();\n}\n"},
            {"a brace list keeps its elements on the lines of its braces, at their offsets",
             "{\nconst char* names[] = {\"a\",\n                       \"b\"};\nint m[2][2] = {\n"
             "    {1, 2},\n    {3, 4}};\nx = f([] {\n  return 1;\n}, 2);\n}",
             "{\n  const char* names[] = {\"a\",\n                         \"b\"};\n"
             "  int m[2][2] = {\n      {1, 2},\n      {3, 4}};\n  x = f([] {\n    return 1;\n  }, "
             "2);\n}\n",
             "{\n  const char* names[] = {\n    \"a\",\n    \"b\"\n  };\n  int m[2][2] = {\n    "
             "{1, 2},\n"
             "    {3, 4}\n  };\n  x = f([] {\n    return 1;\n  }, 2);\n}\n"},
            {"a brace whose closing brace the decoder takes for quoted stays with it",
             "{\nf({ g(\"a\"); }, \"b\");\nh(\n    { g(\"a\"); }, \"b\");\nint x;\n}",
             "{\n  f({ g(\"a\"); }, \"b\");\n  h(\n      { g(\"a\"); }, \"b\");\n  int x;\n}\n",
             "{\n  f( {\n    g(\"a\"); }, \"b\");\n    h( {\n      g(\"a\"); }, \"b\");\n      int "
             "x;\n    }\n"},
            {"a brace argument keeps its line and moves its block with it",
             "{\n  EXPECT(\n      {\n        a();\n      },\n      \"m\");\n  z();\n}",
             "{\n  EXPECT(\n      {\n        a();\n      },\n      \"m\");\n  z();\n}\n",
             "{\n  EXPECT( {\n    a();\n  },\n  \"m\");\n  z();\n}\n"},
        });
    // "DECLARE(A)" has no semicolon, so by itself the next line looks like the rest of that
    // statement. The label has to be recognised first: taken for a continuation left of its first
    // line and outside brackets, it would go to the statement's indentation at 2, and not to the
    // class's column 0.
    RunSettingRows([](Config& c) { c.keepContinuation = True; },
                   [](Config& c) {
                       c.indentSpacing = 2;
                       // Puts the label left of the members. With a label at the members' depth,
                       // being taken for a continuation would give the same column and the row
                       // would prove nothing.
                       c.accessLabelIndent = 0;
                   },
                   {
                       {"a label after a macro without a semicolon is no continuation",
                        "class A\n{\n  DECLARE(A)\npublic:\n  int x;\n};",
                        "class A\n{\n  DECLARE(A)\npublic:\n  int x;\n};\n", ""},
                   });
    // A comment can take part in a continuation in two ways: as a line of its own between the
    // lines of a statement, or as the first thing on a line of code. In the first row the comment
    // and "b" were read 6 columns in from "x" and both go to 2 + 6 = 8.
    RunSettingRows([](Config& c) { c.keepContinuation = True; },
                   [](Config& c) {
                       c.indentSpacing = 2;
                       c.braceOnNewLine = False;
                       c.keepInlineComments = True;
                       // Lets the comment that stands on a line of its own be placed with the code
                       // instead of staying at the column where it was read.
                       c.indentComments = True;
                   },
                   {
                       {"a comment line between the lines of a statement keeps its offset too",
                        "{\nx = f(a,\n      // why b\n      b);\n}",
                        "{\n  x = f(a,\n        // why b\n        b);\n}\n",
                        "{\n  x = f(a,\n  // why b\n  b);\n}\n"},
                       {"a comment kept in the code begins the line's column",
                        "{\nint a[] = {\n    /* 0 */1,\n      /* 1 */2};\n}",
                        "{\n  int a[] = {\n      /* 0 */1,\n        /* 1 */2};\n}\n",
                        "{\n  int a[] = {\n    /* 0 */1,\n    /* 1 */2\n  };\n}\n"},
                   });
}

// The counts of continuation read a line's literals as the decoder and the
// compiler do: a digit separator after a dot opens no literal, a raw string
// ends at its delimiter alone, whatever quotes and brackets it holds, and
// the brackets of a literal are no lambda's.
TEST(LayoutSettings, ContinuationCountsPassOverLiteralsAsTheCompilerReadsThem) {
    // In the first three rows the statement after the literal is read at column 6, with the one
    // before it at 2. If the literal left a bracket open, that line would be a continuation with
    // an offset of 4 and stay at 6; counted rightly, it goes to 2. Taking the quote in ".5'0" for
    // the start of a literal would do just that: the literal would run to the quote in g(', and
    // the parenthesis behind it would be counted as open.
    RunSettingRows(
        [](Config& c) { c.keepContinuation = True; },
        [](Config& c) {
            // With 2 columns per level the first statement stays where it was read, so a wrong
            // count is visible in the line that follows and nowhere else.
            c.indentSpacing = 2;
            c.braceOnNewLine = False;
        },
        {
            {"a digit separator after a dot leaves no parenthesis open",
             "{\n  f(.5'0, g('('));\n      x = 1;\n}", "{\n  f(.5'0, g('('));\n  x = 1;\n}\n", ""},
            {"a raw string's quote and parentheses leave none open",
             "{\n  t = R\"(x\"(()\" + 1;\n      u = 2;\n}",
             "{\n  t = R\"(x\"(()\" + 1;\n  u = 2;\n}\n", ""},
            {"braces in a raw string or after a digit separator open no list",
             "{\n  v = {R\"(x\"{{)\", 1,\n       2};\n      w = 3;\n"
             "  int a[] = {0, .5'0, '{',\n             2};\n      q = 4;\n}",
             "{\n  v = {R\"(x\"{{)\", 1,\n       2};\n  w = 3;\n"
             "  int a[] = {0, .5'0, '{',\n             2};\n  q = 4;\n}\n",
             "{\n  v = {\n    R\"(x\"{{)\", 1,\n    2\n  };\n  w = 3;\n"
             "  int a[] = {\n    0, .5'0, '{',\n    2\n  };\n  q = 4;\n}\n"},
            {"a lambda whose parameters hold brackets in literals moves its body with its line",
             "{\n  x = [](const char* s = \")\") {\n        return 1;\n      };\n"
             "  y = [](char c = ']') {\n        return 2;\n      };\n}",
             "{\n  x = [](const char* s = \")\") {\n        return 1;\n      };\n"
             "  y = [](char c = ']') {\n        return 2;\n      };\n}\n",
             "{\n  x = [](const char* s = \")\") {\n    return 1;\n  };\n"
             "  y = [](char c = ']') {\n    return 2;\n  };\n}\n"},
            {"a semicolon in a raw string or after a digit separator ends no statement",
             "{\n  x = f({R\"(\";)\", 1,\n        2});\n  y = f({0, .5'0, ';',\n        2});\n}",
             "{\n  x = f({R\"(\";)\", 1,\n        2});\n  y = f({0, .5'0, ';',\n        2});\n}\n",
             "{\n  x = f( {\n    R\"(\";)\", 1,\n    2\n  }\n  );\n"
             "  y = f( {\n    0, .5'0, ';',\n    2\n  }\n  );\n}\n"},
        });
}

// Two versions of a line that opens a block, one in each branch of an #if,
// open one block.
const char kTwoVersions[] =
    "#if defined(_MSC_VER) && (_MSC_VER < 1910)\nTEST(A, DISABLED_B) {\n#else\nTEST(A, B) {\n"
    "#endif\n";

// Only one branch of a conditional is compiled, so the braces of its other branches must not add
// to the depth. With balancing, each branch starts at the depth the "#if" had, and the code after
// "#endif" goes on from the depth at the end of the first branch. The rows cover chains, nesting,
// stray directives and the limit on nesting.
TEST(LayoutSettings, BalancedConditionalsCountTheirBracesOnce) {
    // Kept apart from the base, because the base is what both outputs share; neither lambda
    // captures anything, so both convert to the pointer type of the helper.
    const auto balance = [](Config& c) { c.balanceConditionals = True; };
    const auto base = [](Config& c) {
        c.indentSpacing = 2;
        c.braceOnNewLine = False;
        // Holds the directives still, so the two outputs differ in the indentation of code alone,
        // which is where the brace depth shows.
        c.directivesAtColumn0 = True;
    };
    // 33 conditionals open at once; the innermost, beyond the depth that is
    // balanced, counts both its braces, and the conditional after them all
    // is balanced again.
    std::string deepInput;
    // The part of the expected output that is the same with and without balancing. It is built
    // beside the input, so the long runs of directives need not be written out twice.
    std::string deepDirectives;
    // Opens levels 0 to 32. Their text goes to column 0 as it is, so the input can serve as
    // expected output at this point.
    for (int level = 0; level < 33; ++level) {
        deepInput += "#if L" + std::to_string(level) + "\n";
    }
    // The "#else" belongs to the innermost conditional, number 33, which is the one past the
    // limit.
    deepInput += "void f() {\n#else\nvoid g() {\n";
    // Copied before the closing directives are added, because from here on input and output
    // differ: the second function is indented in the output.
    deepDirectives = deepInput;
    // Replacing zero characters inserts two blanks in front of "void g". In the conditional past
    // the limit the brace of f still counts, so g stands at depth 1. The search cannot fail, since
    // the line above has just put that text in.
    deepDirectives.replace(deepDirectives.find("void g"), 0, "  ");
    // Closes all 33 levels in both texts. The counting has to go down in step with them, past the
    // level that was not balanced, or the conditional that follows would be treated as if it were
    // still too deep.
    for (int level = 0; level < 33; ++level) {
        deepInput += "#endif\n";
        deepDirectives += "#endif\n";
    }
    // After both heads the depth is 2, so "x();" stands at 4, and the single closing brace brings
    // the depth back to 1, not 0. The last conditional therefore starts at depth 1, which gives
    // its "#else" branch a depth to return to that is not simply zero.
    deepInput += "x();\n}\n#if A\nvoid h() {\n#else\nvoid k() {\n#endif\ny();\n}";
    // Ends at the last "#else", since up to there both outputs agree. The row adds the rest: k at
    // 2 when balanced, at 4 when the brace of h is counted too.
    deepDirectives += "    x();\n  }\n#if A\n  void h() {\n#else\n";
    // In the first row both TEST lines open a brace and only one closes. Balanced, the body stands
    // at 2 and "int y;" returns to 0; unbalanced, one level is left over and "int y;" ends at 2.
    // The row with three further branches leaves three levels over and puts it at 6. Directives
    // that have no open "#if" must leave the depth as it is, also when a conditional was closed
    // shortly before.
    RunSettingRows(
        balance, base,
        {
            {"#else starts at the depth of its #if, #endif goes on from the first branch",
             std::string(kTwoVersions) + "x();\n}\nint y;",
             std::string(kTwoVersions) + "  x();\n}\nint y;\n",
             "#if defined(_MSC_VER) && (_MSC_VER < 1910)\nTEST(A, DISABLED_B) {\n#else\n  TEST(A, "
             "B) {\n#endif\n    x();\n  }\n  int y;\n"},
            {"every #elif and #else branch starts at the depth of the #if",
             "void f() {\n#if A\nif (a) {\n#elif B\nif (b) {\n#elifdef C\nif (c) {\n#else\nif (d) "
             "{\n#endif\nx();\n}\n}\nint y;",
             "void f() {\n#if A\n  if (a) {\n#elif B\n  if (b) {\n#elifdef C\n  if (c) {\n#else\n  "
             "if (d) {\n#endif\n    x();\n  }\n}\nint y;\n",
             "void f() {\n#if A\n  if (a) {\n#elif B\n    if (b) {\n#elifdef C\n      if (c) "
             "{\n#else\n        if (d) {\n#endif\n          x();\n        }\n      }\n      int "
             "y;\n"},
            {"nested conditionals, blanks after # and a comment beside #else",
             "#ifdef A\n#  ifndef B\nvoid f() {\n#  else  // not B\nvoid g() {\n#  "
             "endif\n#else\nvoid h() {\n#endif\nx();\n}\nint y;",
             "#ifdef A\n#  ifndef B\nvoid f() {\n#  else" + std::string(43, ' ') +
                 "// not B\nvoid g() {\n#  endif\n#else\nvoid h() {\n#endif\n  x();\n}\nint y;\n",
             "#ifdef A\n#  ifndef B\nvoid f() {\n#  else" + std::string(43, ' ') +
                 "// not B\n  void g() {\n#  endif\n#else\n    void h() {\n#endif\n      x();\n    "
                 "}\n    int y;\n"},
            {"an #else and #endif after every conditional has closed change nothing",
             "#if A\nvoid f() {\n#else\nvoid g() {\n#endif\n{\n#else\n#endif\nx();\n}\n}\nint y;",
             "#if A\nvoid f() {\n#else\nvoid g() {\n#endif\n  {\n#else\n#endif\n    x();\n  "
             "}\n}\nint y;\n",
             "#if A\nvoid f() {\n#else\n  void g() {\n#endif\n    {\n#else\n#endif\n      x();\n  "
             "  }\n  }\n  int y;\n"},
            {"an #elif and #endif without their #if change nothing",
             "{\n#elif X\n{\n#endif\nx();\n}\n}", "{\n#elif X\n  {\n#endif\n    x();\n  }\n}\n",
             ""},
            {"a conditional without #elif or #else counts its braces as before",
             "{\n#ifdef A\n{\n#endif\nx();\n}\n}", "{\n#ifdef A\n  {\n#endif\n    x();\n  }\n}\n",
             ""},
            {"deeper than the balanced depth every brace counts", deepInput,
             deepDirectives + "  void k() {\n#endif\n    y();\n  }\n",
             deepDirectives + "    void k() {\n#endif\n      y();\n    }\n"},
        });
}

// The depth restored at "#else" is also what namespaces, case labels, continuation lines and
// function spacing are worked out from. Running whole styles shows whether they all follow it
// together.
TEST(LayoutSettings, BalancedConditionalsWithTheNamespaceAndCaseSettings) {
    // The styles' settings as a whole: namespace bodies not indented (-nn),
    // case labels indented (google) or at their switch (-ncl, llvm),
    // continuation lines (-kc) and function spacing follow the balanced depth.
    const std::string input = "namespace testing {\n" + std::string(kTwoVersions) +
                              "  switch (x) {\n    case 1:\n      f(a,\n        b);\n  }\n}\nint "
                              "y;\n}  // namespace testing\nint z;";
    // The expected beginning with conditionals counted branch by branch, shared by both styles.
    // They part only at the case labels: the second TEST stands at 2 and the switch at 4, one
    // level too far in both.
    const std::string unbalanced =
        "namespace testing {\n#if defined(_MSC_VER) && (_MSC_VER < 1910)\nTEST(A, DISABLED_B) "
        "{\n#else\n  TEST(A, B) {\n#endif\n    switch (x) {\n";
    // Pairs a style with its own expected texts. The style has to be the base of the run and not
    // its setting, so each one needs a separate call of the helper.
    struct StyleCase {
        ConfigChange style;  // the style with conditionals counted as before
        // Its name is the style's name, which the helper's trace then shows on a failure.
        SettingRow row;
    };
    // With balancing, google puts the switch at 2, its label at 4 and the call at 6; llvm puts the
    // label at 2 and the call at 4. In both, "b" keeps its offset of 2 from "f". The empty line
    // before "int z;" appears only when balanced: otherwise a level is still open after the
    // namespace's brace, so that brace does not end a block at file depth.
    const StyleCase cases[] = {
        {[](Config& c) {
             ApplyStyle("google", c);
             // Written after the style is applied, so it holds whatever the style chose for this
             // field. The helper copies the result and turns balancing on for the other side,
             // which makes it the single difference between the runs.
             c.balanceConditionals = False;
         },
         {"google", input,
          "namespace testing {\n" + std::string(kTwoVersions) +
              "  switch (x) {\n    case 1:\n      f(a,\n        b);\n  }\n}\nint y;\n}  // "
              "namespace "
              "testing\n\nint z;\n",
          unbalanced +
              "      case 1:\n        f(a,\n          b);\n    }\n  }\n  int y;\n}  // namespace "
              "testing\nint z;\n"}},
        {[](Config& c) {
             ApplyStyle("llvm", c);
             // As with the other style, this has to follow ApplyStyle; in the opposite order the
             // style could overwrite it and both sides might run with the same value.
             c.balanceConditionals = False;
         },
         {"llvm", input,
          "namespace testing {\n" + std::string(kTwoVersions) +
              "  switch (x) {\n  case 1:\n    f(a,\n      b);\n  }\n}\nint y;\n}  // namespace "
              "testing\n\nint z;\n",
          unbalanced +
              "    case 1:\n      f(a,\n        b);\n    }\n  }\n  int y;\n}  // namespace "
              "testing\nint z;\n"}},
    };
    for (const StyleCase& styleCase : cases) {
        // The style runs after the helper has set function spacing to 0 and brings its own value,
        // which is why the balanced outputs have an empty line after the namespace.
        RunSettingRows([](Config& c) { c.balanceConditionals = True; }, styleCase.style,
                       {styleCase.row});
    }
}

}  // namespace

namespace {

// The base of the first tables in the two tests below, written as a function because both use it;
// its name converts to the helper's pointer type. The tests need joined braces so that a brace or
// label that is treated differently stands out.
void BracesJoined(Config& c) {
    c.indentSpacing = 2;
    c.braceOnNewLine = False;
}

}  // namespace

// Splits braces into two kinds: those of functions at file or namespace depth get a line of their
// own, the rest stay joined. The brace has to be classified from the head in front of it, which
// may end in qualifiers, a return type or an initializer list, or stretch over several lines.
TEST(LayoutSettings, FunctionBracesStandOnALineOfTheirOwn) {
    // In the first row the brace of f goes down and the brace of the "if" inside it stays up. A
    // namespace does not stop its functions from being treated this way, but a class does: "void
    // g() {" in a struct stays joined, as do lambdas and loops. "void k()" with its brace already
    // on the next line is joined when the setting is off and left alone when it is on. The last
    // row checks that g after the end of a class counts as a function at file depth again.
    RunSettingRows(
        [](Config& c) { c.functionBraceOnNewLine = True; }, BracesJoined,
        {
            {"a function at file depth, its other braces joined",
             "int f(int a) {\nif (a) {\nreturn 1;\n}\nreturn 0;\n}",
             "int f(int a)\n{\n  if (a) {\n    return 1;\n  }\n  return 0;\n}\n",
             "int f(int a) {\n  if (a) {\n    return 1;\n  }\n  return 0;\n}\n"},
            {"qualifiers and a trailing return type after the parameters, in a namespace",
             "namespace n {\nint A::f() const noexcept {\n}\nauto g() -> int\n{\n}\nvoid "
             "h() && override {\n}\n}",
             "namespace n {\n  int A::f() const noexcept\n  {\n  }\n  auto g() -> int\n  {\n  "
             "}\n  void h() && override\n  {\n  }\n}\n",
             "namespace n {\n  int A::f() const noexcept {\n  }\n  auto g() -> int {\n  }\n  "
             "void h() && override {\n  }\n}\n"},
            {"a head over two lines, and an initializer list",
             "void f(int a,\nint b) {\n}\nA::A() : x(1) {\n}",
             "void f(int a,\nint b)\n{\n}\nA::A() : x(1)\n{\n}\n",
             "void f(int a,\nint b) {\n}\nA::A() : x(1) {\n}\n"},
            {"member functions, lambdas, classes and statements join their braces",
             "struct S {\nvoid g() {\n}\n};\nvoid k()\n{\nauto l = [](int x) {\nreturn x;\n};\n"
             "while (a) {\n}\n}",
             "struct S {\n  void g() {\n  }\n};\nvoid k()\n{\n  auto l = [](int x) {\n    return "
             "x;\n  };\n  while (a) {\n  }\n}\n",
             "struct S {\n  void g() {\n  }\n};\nvoid k() {\n  auto l = [](int x) {\n    return "
             "x;\n  };\n  while (a) {\n  }\n}\n"},
            {"with other code after a function in a class, the depth is kept",
             "class C {\nint f() {\n}\n};\nint g() {\n}",
             "class C {\n  int f() {\n  }\n};\nint g()\n{\n}\n",
             "class C {\n  int f() {\n  }\n};\nint g() {\n}\n"},
        });
    // Braces on their own lines already: the setting changes nothing.
    RunSettingRows([](Config& c) { c.functionBraceOnNewLine = True; },
                   [](Config& c) { c.indentSpacing = 2; },
                   {
                       {"every brace on its own line", "int f() {\nif (a) {\n}\n}",
                        "int f()\n{\n  if (a)\n  {\n  }\n}\n", ""},
                   });
}

// A goto label leaves the indentation of its block altogether, however deep it is nested, and the
// statement after it goes back to the block's depth. The risk lies in the other lines that end in
// a colon, which must stay where they are.
TEST(LayoutSettings, GotoLabelsStandAtColumn0) {
    // "retry :" is inside the "if" block at depth 2 and still goes to column 0, with the blank
    // before its colon kept, while "b();" stays at 4. The comment beside a label holds its place:
    // "out:" is 4 characters plus 46 blanks and "  out:" is 6 plus 44, both 50. The last row lists
    // what is no goto label: access and slot labels, "signals:", case labels and "default:", and a
    // label with a statement behind it on the same line.
    RunSettingRows(
        [](Config& c) { c.gotoLabelsAtColumn0 = True; }, BracesJoined,
        {
            {"labels in a function and a nested block",
             "int f() {\nif (a) {\ngoto out;\nretry :\nb();\n}\nout:\nreturn 1;\n}",
             "int f() {\n  if (a) {\n    goto out;\nretry :\n    b();\n  }\nout:\n  return 1;\n}\n",
             "int f() {\n  if (a) {\n    goto out;\n    retry :\n    b();\n  }\n  out:\n  return "
             "1;\n}\n"},
            {"a comment beside a label keeps its column", "void f() {\nout: // done\n}",
             "void f() {\nout:" + std::string(46, ' ') + "// done\n}\n",
             "void f() {\n  out:" + std::string(44, ' ') + "// done\n}\n"},
            {"access labels, case labels and a statement after a label stay",
             "class C {\npublic:\nprivate slots:\nsignals:\n};\nvoid f() {\nswitch (a) "
             "{\ncase 1:\ndefault:\nbreak;\n}\nout: x();\n}",
             "class C {\n  public:\n  private slots:\n  signals:\n};\nvoid f() {\n  switch (a) "
             "{\n    case 1:\n    default:\n      break;\n  }\n  out: x();\n}\n",
             ""},
        });
}
