/*
 * Holds the table of named styles and copies a row of it into a Config. ApplyStyle() finds the row
 * by name and stores its index in config.style, and StyleName() turns such an index back into the
 * name. The rows must therefore stay in the order of StyleIndex. SetLayoutDefaults() gives the
 * starting values, which agree with the classic row in the fields that both set.
 */
#include "settings/styles.h"

namespace {

// One row per style; every row sets every field it holds. The filter is
// switched off by each, because a configuration file switches it on by
// default and it would delete the bytes of UTF-8 text in comments.
struct StyleRow {
    const char* pName;
    std::int16_t functionSpacing;
    std::int16_t indentSpacing;
    Boolean braceOnNewLine;
    Boolean indentNamespaces;
    std::int16_t accessLabelIndent;
    Boolean indentCaseLabels;
    Boolean directivesAtColumn0;
    Boolean keepContinuation;
    Boolean cuddleBraces;
    Boolean balanceConditionals;
    Boolean indentComments;
    Boolean keepCommentGap;
    Boolean keepInlineComments;
};

// clang-format off
constexpr StyleRow kStyles[] = {
    // name     -f  -i  brace on its  indent      access label  indent       directives  -kc    -cb    -cp    -ic    -kg    -ki
    //                  own line      namespaces  columns       case labels  at 0
    {"classic", 2,  4,  True,         True,       kAccessLabelsWithMembers,
                                                                True,        False,      False, False, False, False, False, False},
    {"google",  1,  2,  False,        False,      1,            True,        True,       True,  True,  True,  True,  True,  True},
    {"llvm",    1,  2,  False,        False,      0,            False,       True,       True,  True,  True,  True,  True,  True},
    {"attach",  1,  4,  False,        True,       0,            True,        True,       True,  True,  True,  True,  True,  True},
    {"auto",    1,  4,  False,        True,       0,            True,        True,       True,  True,  True,  True,  True,  True},
};
// clang-format on
constexpr std::int16_t kStyleCount = sizeof(kStyles) / sizeof(kStyles[0]);

// Changes the letters A to Z and nothing else, whatever the locale.
char LowerLetter(char value) {
    return value >= 'A' && value <= 'Z' ? static_cast<char>(value - 'A' + 'a') : value;
}

// Just pName is lowered, so a name in the table must be written in small letters or it could not
// match.
bool SameName(const char* pName, const char* pStyle) {
    for (; *pName != '\0' && *pStyle != '\0'; ++pName, ++pStyle) {
        if (LowerLetter(*pName) != *pStyle) {
            return false;
        }
    }
    // Both must end together: "goog" runs out while "google" still has letters, and is refused.
    return *pName == '\0' && *pStyle == '\0';
}

}  // namespace

// Leaves functionSpacing, indentSpacing, braceOnNewLine and stripNonAscii as they are; those have
// to come from elsewhere.
void SetLayoutDefaults(Config& config) {
    config.indentComments = False;
    config.keepCommentGap = False;
    config.keepInlineComments = False;
    config.indentNamespaces = True;
    config.accessLabelIndent = kAccessLabelsWithMembers;
    config.indentCaseLabels = True;
    config.directivesAtColumn0 = False;
    config.keepContinuation = False;
    config.cuddleBraces = False;
    config.balanceConditionals = False;
    config.functionBraceOnNewLine = False;
    config.gotoLabelsAtColumn0 = False;
    config.style = kStyleClassic;
    config.autoKept = 0;
    config.pLineRanges = nullptr;
}

bool ApplyStyle(const char* pName, Config& config) {
    for (std::int16_t index = 0; index < kStyleCount; ++index) {
        const StyleRow& row = kStyles[index];
        if (!SameName(pName, row.pName)) {
            continue;
        }
        // From here on the style overwrites what earlier settings put in these fields, so an
        // override has to come after it. functionBraceOnNewLine, gotoLabelsAtColumn0 and
        // pLineRanges are not part of a row and keep their values.
        config.functionSpacing = row.functionSpacing;
        config.indentSpacing = row.indentSpacing;
        config.braceOnNewLine = row.braceOnNewLine;
        config.indentNamespaces = row.indentNamespaces;
        config.accessLabelIndent = row.accessLabelIndent;
        config.indentCaseLabels = row.indentCaseLabels;
        config.directivesAtColumn0 = row.directivesAtColumn0;
        config.keepContinuation = row.keepContinuation;
        config.cuddleBraces = row.cuddleBraces;
        config.balanceConditionals = row.balanceConditionals;
        config.indentComments = row.indentComments;
        config.keepCommentGap = row.keepCommentGap;
        config.keepInlineComments = row.keepInlineComments;
        config.stripNonAscii = 0;
        config.style = index;
        // Forgets the directives given before the style, so that just those after it hold against
        // what auto reads from a file.
        config.autoKept = 0;
        return true;
    }
    // Nothing was written on the way here, which is why an unknown name leaves config unchanged.
    return false;
}

const char* StyleName(std::int16_t style) {
    // The range is tested first, as a value outside the table would read past its ends. The name
    // is a literal and must not be freed.
    return style >= 0 && style < kStyleCount ? kStyles[style].pName : nullptr;
}
