// Format-off regions: the marker comments (FormatMarkerOf), and the regions
// run through the whole pipeline, whose lines are written exactly as read
// while the layout counts through them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatter/decode/format_markers.h"
#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

// One line of source without its line feed, and what it should be read as; None stands for a line
// that is no marker.
struct MarkerRow {
    const char* line;
    FormatMarker marker;
};

TEST(FormatMarkers, EachFormIsReadAndAnythingMoreIsNot) {
    const std::vector<MarkerRow> rows = {
        {"// kemptcpp off", FormatMarker::Off},
        {"// kemptcpp on", FormatMarker::On},
        {"//kemptcpp off", FormatMarker::Off},
        {"  \t//   clang-format   off  ", FormatMarker::Off},
        {"// clang-format on", FormatMarker::On},
        {"/* clang-format off */", FormatMarker::Off},
        {"/*clang-format on*/", FormatMarker::On},
        {"    // *INDENT-OFF*", FormatMarker::Off},
        {"/* *INDENT-ON* */", FormatMarker::On},
        {"// clang-format off: the table keeps its columns", FormatMarker::Off},
        {"// kemptcpp on : done", FormatMarker::On},
        {"/* *INDENT-OFF* : drawn by hand */", FormatMarker::Off},
        {"// clang-format off\r", FormatMarker::Off},
        // More than a marker, or another word.
        {"// clang-format off because", FormatMarker::None},
        {"// clang-format offline", FormatMarker::None},
        {"// clang-formatoff", FormatMarker::None},
        {"// Clang-Format Off", FormatMarker::None},
        {"// *indent-off*", FormatMarker::None},
        {"/// clang-format off", FormatMarker::None},
        {"// note: clang-format off", FormatMarker::None},
        {"// clang-format off \\", FormatMarker::None},
        {"/* clang-format off", FormatMarker::None},
        {"/* clang-format off */ int x;", FormatMarker::None},
        {"/* clang-format off */ /* */", FormatMarker::None},
        {"int x; // clang-format off", FormatMarker::None},
        {"\"// clang-format off\"", FormatMarker::None},
        {"clang-format off", FormatMarker::None},
        {"", FormatMarker::None},
        {"/", FormatMarker::None},
        {"/*/", FormatMarker::None},
    };
    for (const MarkerRow& row : rows) {
        SCOPED_TRACE(row.line);
        const std::string line = row.line;
        EXPECT_EQ(FormatMarkerOfLine(line.data(), line.size()), row.marker);
    }
}

// Many inputs lack a line end on their last line, while each output has one, even where the region
// runs to the end of the text.
struct RegionRow {
    const char* name;
    std::string input;
    std::string output;
};

using ConfigChange = void (*)(Config&);

// Each row formatted once gives its output, whose tokens are the input's,
// and formatted again gives that output unchanged.
void RunRegionRows(ConfigChange change, const std::vector<RegionRow>& rows) {
    for (const RegionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so nothing set for one row can reach the next.
        Config config = quietConfig();
        // Set before change is called, so that a caller can still choose another spacing, as the
        // rows with a spacing of 2 do.
        config.functionSpacing = 0;
        if (change != nullptr) {
            change(config);
        }
        EXPECT_FORMAT(config, row.input, row.output);
        EXPECT_EQ(describeDifference(row.input, formatText(config, row.input)), "");
        // Starts from the expected output, not from what the first run made, so this check says
        // something of its own even when the first one fails.
        EXPECT_EQ(formatText(config, row.output), row.output);
    }
}

// Both marker lines belong to the region and keep their own indentation; only the line after the
// on marker is laid out again, at the depth counted through the region. With namespace n and void
// f() { both open, int x; stands two levels in, at 8 columns, and the y(); under its if at 12.
// Where a row says the marker is only text or a comment, the proof is the a; after it, which moves
// to 4 columns as it would not inside a region.
TEST(FormatOffRegions, LinesFromOffToOnAreWrittenAsRead) {
    RunRegionRows(
        nullptr,
        {
            {"a line comment region, the table kept",
             "void f()\n{\nx;\n// kemptcpp off\nint t[] = { 1,  2,\n              3,  4 };\n"
             "// kemptcpp on\ny;\n}",
             "void f()\n{\n    x;\n// kemptcpp off\nint t[] = { 1,  2,\n              3,  4 };\n"
             "// kemptcpp on\n    y;\n}\n"},
            {"block comment markers of the other formatters, indented, with a reason",
             "{\n  /* clang-format off: drawn */\n a   =  1;\n  /* clang-format on */\n b   =  "
             "2;\n}",
             "{\n  /* clang-format off: drawn */\n a   =  1;\n  /* clang-format on */\n    b   =  "
             "2;"
             "\n}\n"},
            {"INDENT markers, trailing blanks of a region line kept",
             "{\n// *INDENT-OFF*\n  a;   \n// *INDENT-ON*\n  b;\n}",
             "{\n// *INDENT-OFF*\n  a;   \n// *INDENT-ON*\n    b;\n}\n"},
            {"a marker inside a string literal is text",
             "{\nconst char* p = \"// clang-format off\";\n  a;\n}",
             "{\n    const char* p = \"// clang-format off\";\n    a;\n}\n"},
            {"a marker line inside a raw string is text",
             "{\nauto s = R\"(\n// clang-format off\n)\";\n  a;\n}",
             "{\n    auto s = R\"(\n// clang-format off\n)\";\n    a;\n}\n"},
            {"a marker line inside a longer block comment is text",
             "{\n/*\n// clang-format off\n*/\n  a;\n}",
             "{\n/*\n// clang-format off\n*/\n    a;\n}\n"},
            {"a marker with more text after it is a comment",
             "{\n// clang-format off for now\n  a;\n}",
             "{\n// clang-format off for now\n    a;\n}\n"},
            {"an off marker without an on marker runs to the end",
             "{\n  a;\n// clang-format off\n  b;\n}", "{\n    a;\n// clang-format off\n  b;\n}\n"},
            {"a second off marker is text, the first on ends the region",
             "{\n// kemptcpp off\n  a;\n// kemptcpp off\n  b;\n// kemptcpp on\n  c;\n}",
             "{\n// kemptcpp off\n  a;\n// kemptcpp off\n  b;\n// kemptcpp on\n    c;\n}\n"},
            {"an on marker outside a region is a comment", "{\n// clang-format on\n  a;\n}",
             "{\n// clang-format on\n    a;\n}\n"},
            {"an unbalanced brace in the region is counted: the code after on stands inside it",
             "namespace n\n{\n// clang-format off\nvoid f() {\n// clang-format on\nint x;\nif (x)\n"
             "y();\n}\n}",
             "namespace n\n{\n// clang-format off\nvoid f() {\n// clang-format on\n        int x;\n"
             "        if (x)\n            y();\n    }\n}\n"},
            {"a statement left open in the region governs the line after it",
             "{\n// clang-format off\n  if (x)\n// clang-format on\ny();\nz();\n}",
             "{\n// clang-format off\n  if (x)\n// clang-format on\n        y();\n    z();\n}\n"},
            {"case groups go on through the region",
             "switch (x)\n{\ncase 1:\n// clang-format off\n  a;\n// clang-format on\nb;\n}",
             "switch (x)\n{\n    case 1:\n// clang-format off\n  a;\n// clang-format on\n        "
             "b;\n}"
             "\n"},
            {"a CR LF line end of a region line is the run's line end",
             "{\r\n// clang-format off\r\n  a;\r\n// clang-format on\r\n  b;\r\n}\r\n",
             "{\n// clang-format off\n  a;\n// clang-format on\n    b;\n}\n"},
        });
}

// In the first row two braces are opened inside the region, so the brace after the on marker
// stands at 8 columns and the closing ones at 8, 4 and 0. In the second the region holds no lines
// of its own, yet joining the brace to void f() would carry it over both markers. The last row is
// the control: the same setting does join braces where no region edge lies between.
TEST(FormatOffRegions, NoBraceOrEmptyLineMovesAcrossARegionEdge) {
    RunRegionRows(
        [](Config& config) { config.braceOnNewLine = False; },
        {
            {"a brace after an on marker stays on its line, one inside stays too",
             "void f()\n// clang-format off\n{\nif (x)\n{\n// clang-format on\n{\n}\n}\n}",
             "void f()\n// clang-format off\n{\nif (x)\n{\n// clang-format on\n        {\n        }"
             "\n    }\n}\n"},
            {"a brace is joined neither onto the code before an off marker across it",
             "void f()\n// kemptcpp off\n// kemptcpp on\n{\n}",
             "void f()\n// kemptcpp off\n// kemptcpp on\n{\n}\n"},
            {"outside a region braces are joined as ever",
             "void f()\n{\n// clang-format off\n  x;\n// clang-format on\nif (y)\n{\nz();\n}\n}",
             "void f() {\n// clang-format off\n  x;\n// clang-format on\n    if (y) {\n        "
             "z();\n"
             "    }\n}\n"},
        });
    // A spacing of 2 would part f from g with two empty lines and cut the three before int x;
    // down, but the region keeps none and three. In the second row the function stands after the
    // on marker, so exactly two empty lines follow its closing brace.
    RunRegionRows([](Config& config) { config.functionSpacing = 2; },
                  {
                      {"function spacing puts no empty line into a region and drops none of it",
                       "// clang-format off\nvoid f()\n{\n}\nvoid g()\n{\n}\n\n\n\nint x;\n// "
                       "clang-format on",
                       "// clang-format off\nvoid f()\n{\n}\nvoid g()\n{\n}\n\n\n\nint x;\n// "
                       "clang-format on\n"},
                      {"after the region the spacing is as ever",
                       "// clang-format off\n// clang-format on\nvoid f()\n{\n}\nint x;",
                       "// clang-format off\n// clang-format on\nvoid f()\n{\n}\n\n\nint x;\n"},
                  });
}

// RunRegionRows can't be used here, as it demands that input and output have the same tokens.
TEST(FormatOffRegions, TheCharacterFilterStillFiltersARegion) {
    // The filter deletes bytes by design, so the tokens are not the input's.
    Config config = quietConfig();
    config.stripNonAscii = 1;
    // Inside the region a; loses its stray byte but keeps its two blanks; outside it b; loses the
    // byte and also moves to 4 columns. The filter thus changes bytes in a region without opening
    // it to the layout.
    const std::string output = "{\n// clang-format off\n  a;\n// clang-format on\n    b;\n}\n";
    EXPECT_FORMAT(config, "{\n// clang-format off\n  a\xE9;\n// clang-format on\n  b\xE9;\n}",
                  output);
    // The output holds nothing more to strip, so a second run has to leave it alone, region
    // included.
    EXPECT_EQ(formatText(config, output), output);
}

}  // namespace
