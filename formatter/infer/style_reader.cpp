#include "formatter/infer/style_reader.h"

#include <cstring>
#include <initializer_list>

#include "formatter/model/code_shapes.h"
#include "formatter/model/layout_text.h"
#include "settings/styles.h"

namespace {

using layout::IsWordByte;

// A tab moves to the next multiple of this many columns: the width a tab is
// shown with where the file does not say.
constexpr std::int32_t kTabColumns = 8;

bool IsBlank(char value) {
    return value == ' ' || value == '\t' || value == '\f' || value == '\v' || value == '\r';
}

// pText (length bytes) begins with pWord as a whole word.
bool BeginsWithWord(const char* pText, std::size_t length, const char* pWord) {
    const std::size_t wordLength = std::strlen(pWord);
    return length >= wordLength && std::strncmp(pText, pWord, wordLength) == 0 &&
           (length == wordLength || !IsWordByte(pText[wordLength]));
}

// «case 1:», «default:», «default :» (not «= default;», which begins
// otherwise).
bool IsCaseLabel(const char* pText, std::size_t length) {
    if (BeginsWithWord(pText, length, "case")) {
        return true;
    }
    if (!BeginsWithWord(pText, length, "default")) {
        return false;
    }
    std::size_t index = 7;
    while (index < length && IsBlank(pText[index])) {
        ++index;
    }
    return index < length && pText[index] == ':' &&
           (index + 1 >= length || pText[index + 1] != ':');
}

// «public:», «private slots:»: an access word, words, and the ":" that ends
// the code.
bool IsAccessLabel(const char* pText, std::size_t length) {
    if (!BeginsWithWord(pText, length, "public") && !BeginsWithWord(pText, length, "protected") &&
        !BeginsWithWord(pText, length, "private")) {
        return false;
    }
    if (pText[length - 1] != ':' || (length >= 2 && pText[length - 2] == ':')) {
        return false;
    }
    for (std::size_t index = 0; index + 1 < length; ++index) {
        if (!IsWordByte(pText[index]) && !IsBlank(pText[index])) {
            return false;
        }
    }
    return true;
}

// A head that opens a class body: a class, struct, union or enum word, and
// no parenthesis (which a function returning a struct would have).
bool IsClassHead(const char* pHead) {
    if (std::strchr(pHead, '(') != nullptr) {
        return false;
    }
    for (const char* pWord : {"class", "struct", "union", "enum"}) {
        if (layout::ContainsWord(pHead, pWord)) {
            return true;
        }
    }
    return false;
}

// The lines an unbraced statement follows: if, for, while, else, do.
bool Governs(const char* pText, std::size_t length) {
    for (const char* pWord : {"if", "for", "while", "else", "do"}) {
        if (BeginsWithWord(pText, length, pWord)) {
            return true;
        }
    }
    return false;
}

// The value with the most votes among counts[0..last]; the smaller on a
// tie; -1 when none has any.
int MostVoted(const std::uint32_t* pCounts, int last) {
    int best = -1;
    for (int value = 0; value <= last; ++value) {
        if (pCounts[value] > 0 && (best < 0 || pCounts[value] > pCounts[best])) {
            best = value;
        }
    }
    return best;
}

// A switch decided by a strict majority; a tie or no vote keeps `current`.
Boolean Majority(std::uint32_t yes, std::uint32_t no, Boolean current) {
    if (yes > no) {
        return True;
    }
    if (no > yes) {
        return False;
    }
    return current;
}

// The raw string prefixes: R, LR, uR, UR, u8R, as the code ends before a
// quote (the byte before them no part of a name).
bool EndsWithRawPrefix(const char* pCode, std::size_t length) {
    if (length == 0 || pCode[length - 1] != 'R') {
        return false;
    }
    std::size_t start = length - 1;
    if (start >= 2 && pCode[start - 2] == 'u' && pCode[start - 1] == '8') {
        start -= 2;
    } else if (start >= 1 &&
               (pCode[start - 1] == 'L' || pCode[start - 1] == 'u' || pCode[start - 1] == 'U')) {
        start -= 1;
    }
    return start == 0 || !IsWordByte(pCode[start - 1]);
}

}  // namespace

void StyleReader::readLine(const char* pLine, std::size_t length) {
    const bool startsInCode = !inBlockComment && !inLineComment && !inDirective && !inRawString;
    const bool continuesDirective = inDirective;
    const std::int32_t parenAtStart = parenDepth;
    std::int32_t indent = 0;
    std::size_t first = 0;
    for (; first < length && IsBlank(pLine[first]); ++first) {
        indent = pLine[first] == '\t' ? (indent / kTabColumns + 1) * kTabColumns : indent + 1;
    }
    const bool tabIndent = first > 0 && pLine[0] == '\t';
    const bool endsWithBackslash = length > 0 && pLine[length - 1] == '\\';
    if (continuesDirective) {
        inDirective = endsWithBackslash;
        return;
    }
    if (startsInCode && first == length) {
        if (spacingPending) {
            ++emptyLines;
        }
        return;
    }
    if (startsInCode && pLine[first] == '#') {
        inDirective = endsWithBackslash;
        spacingPending = false;
        previousKnown = false;
        // Only a directive inside indented code tells column 0 from the depth.
        if (depth > 0 && lastCodeIndent > 0) {
            ++(indent == 0 ? counts.directivesAtColumn0 : counts.directivesIndented);
        }
        // A directive's text is the preprocessor's: its comments still open
        // and close as anywhere, but its braces count for nothing.
        LineCode ignored;
        const std::int32_t parens = parenDepth;
        scan(pLine + first, length - first, ignored);
        parenDepth = parens;
        return;
    }
    LineCode code;
    scan(pLine + first, length - first, code);
    if (code.length == 0) {
        // A comment line: text that the function spacing counts up to.
        if (spacingPending && startsInCode) {
            if (emptyLines <= static_cast<std::uint32_t>(StyleEvidence::kMostSpacing)) {
                ++counts.spacings[emptyLines];
            }
            spacingPending = false;
        }
        return;
    }
    takeCodeLine(code, startsInCode ? indent : -1, tabIndent, parenAtStart);
}

void StyleReader::scan(const char* pLine, std::size_t length, LineCode& code) {
    code.length = 0;
    code.complete = true;
    auto put = [&code](char value) {
        if (code.length + 1 < kCodeBytes) {
            code.text[code.length++] = value;
        } else {
            code.complete = false;
        }
    };
    bool numberToken = false;
    std::size_t index = 0;
    if (inLineComment) {
        inLineComment = length > 0 && pLine[length - 1] == '\\';
        index = length;
    }
    while (index < length) {
        if (inRawString) {
            // The literal ends at ")delimiter\"".
            bool ended = false;
            for (; index < length && !ended; ++index) {
                const std::size_t quote = index + 1 + rawDelimiterLength;
                if (pLine[index] == ')' && quote < length &&
                    std::strncmp(pLine + index + 1, rawDelimiter, rawDelimiterLength) == 0 &&
                    pLine[quote] == '"') {
                    index = quote;
                    ended = true;
                }
            }
            if (ended) {
                inRawString = false;
                put('"');
            }
            continue;
        }
        if (inBlockComment) {
            const char* pEnd = nullptr;
            for (std::size_t at = index; at + 1 < length; ++at) {
                if (pLine[at] == '*' && pLine[at + 1] == '/') {
                    pEnd = pLine + at;
                    break;
                }
            }
            if (pEnd == nullptr) {
                index = length;
                break;
            }
            inBlockComment = false;
            index = static_cast<std::size_t>(pEnd - pLine) + 2;
            put(' ');
            continue;
        }
        const char value = pLine[index];
        const char next = index + 1 < length ? pLine[index + 1] : '\0';
        if (value == '/' && next == '/') {
            inLineComment = pLine[length - 1] == '\\';
            break;
        }
        if (value == '/' && next == '*') {
            inBlockComment = true;
            index += 2;
            continue;
        }
        if (value == '"' && EndsWithRawPrefix(code.text, code.length)) {
            std::size_t at = index + 1;
            rawDelimiterLength = 0;
            while (at < length && pLine[at] != '(' && rawDelimiterLength < 16) {
                rawDelimiter[rawDelimiterLength++] = pLine[at++];
            }
            rawDelimiter[rawDelimiterLength] = '\0';
            put('"');
            inRawString = true;
            index = at + 1;
            continue;
        }
        if (value == '"' || (value == '\'' && !numberToken)) {
            // A literal: kept («extern "C"»), its brackets and semicolons
            // made harmless.
            put(value);
            std::size_t at = index + 1;
            for (; at < length && pLine[at] != value; ++at) {
                const char inside = pLine[at];
                put(std::strchr("{}()[];\\", inside) != nullptr ? '_' : inside);
                if (inside == '\\' && at + 1 < length) {
                    put('_');
                    ++at;
                }
            }
            put(value);
            index = at + 1;
            numberToken = false;
            continue;
        }
        if (IsWordByte(value)) {
            if (code.length == 0 || !IsWordByte(code.text[code.length - 1])) {
                numberToken = layout::IsDigit(value);
            }
        } else if (value != '\'' && value != '.') {
            numberToken = false;
        }
        put(value);
        ++index;
    }
    while (code.length > 0 && IsBlank(code.text[code.length - 1])) {
        --code.length;
    }
    std::size_t start = 0;
    while (start < code.length && IsBlank(code.text[start])) {
        ++start;
    }
    if (start > 0) {
        std::memmove(code.text, code.text + start, code.length - start);
        code.length -= start;
    }
    code.text[code.length] = '\0';
}

void StyleReader::takeCodeLine(const LineCode& code, std::int32_t indent, bool tabIndent,
                               std::int32_t parenAtStart) {
    const char* pText = code.text;
    const std::size_t length = code.length;
    const bool known = indent >= 0 && code.complete;
    const bool closes = pText[0] == '}';
    const bool caseLabel = IsCaseLabel(pText, length);
    const bool accessLabel = IsAccessLabel(pText, length);
    const bool gotoLabel = !caseLabel && !accessLabel && shapes::IsGotoLabel(pText);
    const bool label = caseLabel || accessLabel || gotoLabel;
    const bool loneBrace = length == 1 && pText[0] == '{';
    // A line that goes on with the statement of the line before (an open
    // parenthesis, a list of template parameters, an expression) is laid out
    // by its statement, not by the depth: it tells nothing.
    const bool statementStart = parenAtStart == 0 && (previousEnded || loneBrace || closes);

    if (spacingPending) {
        if (!closes && known &&
            emptyLines <= static_cast<std::uint32_t>(StyleEvidence::kMostSpacing)) {
            ++counts.spacings[emptyLines];
        }
        spacingPending = false;
    }
    if (known && statementStart) {
        if (indent > 0) {
            ++(tabIndent ? counts.tabLines : counts.spaceLines);
        }
        const Block* pBlock = innermost();
        // The step from a line that opens a block or governs a statement to
        // the line after it; and, for every other line of a block's body,
        // the step from the line that opened the block (not in a switch,
        // whose statements may stand two steps in).
        std::int32_t step = 0;
        if (stepPending && !closes && !label && !loneBrace) {
            step = indent - stepFrom;
        } else if (!stepPending && !closes && !label && !loneBrace && pBlock != nullptr &&
                   pBlock->kind != BlockKind::Switch) {
            step = indent - pBlock->headIndent;
        }
        if (step >= 1 && step <= StyleEvidence::kMostStep) {
            ++counts.steps[step];
        }
        // Every line of a namespace body votes, and every line inside a
        // block of that body as its block's opening line did (a class that
        // stands at the namespace's column moves all its lines with it);
        // every label of a switch votes too.
        if (pBlock != nullptr && pBlock->kind == BlockKind::Namespace && !closes) {
            ++(indent > pBlock->headIndent ? counts.namespacesIndented
                                           : counts.namespacesNotIndented);
        } else if (pBlock != nullptr && pBlock->namespaceVote >= 0 && !closes) {
            ++(pBlock->namespaceVote == 1 ? counts.namespacesIndented
                                          : counts.namespacesNotIndented);
        }
        if (caseLabel && pBlock != nullptr && pBlock->kind == BlockKind::Switch) {
            ++(indent > pBlock->headIndent ? counts.caseLabelsIndented : counts.caseLabelsAtSwitch);
        }
        if (accessLabel && pBlock != nullptr && pBlock->kind == BlockKind::Class) {
            const std::int32_t offset = indent - pBlock->headIndent;
            if (offset >= 0 && offset <= StyleEvidence::kMostOffset) {
                ++counts.accessOffsets[offset];
            }
        }
        if (gotoLabel && pBlock != nullptr && pBlock->kind != BlockKind::Class &&
            lastCodeIndent > 0) {
            ++(indent == 0 ? counts.gotoLabelsAtColumn0 : counts.gotoLabelsIndented);
        }
    }
    stepPending = false;
    if (statementStart && !loneBrace && !closes) {
        statementIndent = indent >= 0 ? indent : 0;
    }

    // The braces of the line in order; the one that ends the line is the
    // evidence of brace placement.
    const std::int32_t lineIndent = indent >= 0 ? indent : 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (pText[at] == '}') {
            closeBlock();
            continue;
        }
        if (pText[at] != '{') {
            continue;
        }
        char head[kCodeBytes];
        std::size_t headLength = at;
        while (headLength > 0 && IsBlank(pText[headLength - 1])) {
            --headLength;
        }
        std::size_t headStart = 0;
        // After a closing brace on the same line («} else {») the head is
        // what follows it.
        for (std::size_t scanAt = 0; scanAt < headLength; ++scanAt) {
            if (pText[scanAt] == '}' || pText[scanAt] == '{' || pText[scanAt] == ';') {
                headStart = scanAt + 1;
            }
        }
        while (headStart < headLength && IsBlank(pText[headStart])) {
            ++headStart;
        }
        // A block belongs to the statement whose line began it («class A» then
        // «    : public B {»).
        std::int32_t headIndent = closes ? lineIndent : statementIndent;
        const bool ownLine = at == 0;
        if (ownLine && previousKnown) {
            std::memcpy(head, previous.text, previous.length + 1);
        } else {
            std::memcpy(head, pText + headStart, headLength - headStart);
            head[headLength - headStart] = '\0';
        }
        const std::size_t headSize = std::strlen(head);
        const char headLast = headSize > 0 ? head[headSize - 1] : '\0';
        const bool endsLine = at + 1 == length;
        // A brace list («= {», «f({», «return {») or a bare block after a
        // finished statement tells nothing of where block braces go.
        const bool list = headLast == '=' || headLast == '(' || headLast == ',' ||
                          headLast == '[' || headLast == '\0' ||
                          (headSize >= 6 && std::strcmp(head + headSize - 6, "return") == 0);
        const bool bareBlock = ownLine && (!previousKnown || headLast == ';' || headLast == '{' ||
                                           headLast == '}' || headLast == ':');
        const bool function = shapes::IsFunctionHead(head) && allNamespaces();
        if (known && endsLine && statementStart && !list && !bareBlock &&
            (ownLine ? loneBrace : true)) {
            if (function) {
                ++(ownLine ? counts.functionBracesOwnLine : counts.functionBracesJoined);
            } else {
                ++(ownLine ? counts.bracesOwnLine : counts.bracesJoined);
            }
        }
        const bool isNamespace = shapes::IsNamespaceLine(head);
        openBlock(head, headIndent);
        if (depth <= kMostBlocks) {
            blocks[depth - 1].kind = isNamespace ? BlockKind::Namespace
                                     : function  ? BlockKind::Function
                                     : BeginsWithWord(head, headSize, "switch") ? BlockKind::Switch
                                     : IsClassHead(head)                        ? BlockKind::Class
                                                                                : BlockKind::Other;
        }
        // A body at its block's own column (a namespace's) says nothing of
        // the step: only steps of a column or more count.
        if (endsLine && known) {
            stepPending = true;
            stepFrom = lineIndent;
        }
    }

    // The parentheses and brackets left open, for the lines that go on.
    for (std::size_t at = 0; at < length; ++at) {
        const char value = pText[at];
        if (value == '(' || value == '[') {
            ++parenDepth;
        } else if ((value == ')' || value == ']') && parenDepth > 0) {
            --parenDepth;
        }
    }
    const char last = pText[length - 1];
    if (known && statementStart && parenDepth == 0 && last != '{' && last != ';' && last != '}' &&
        (Governs(pText, length) || caseLabel)) {
        stepPending = true;
        stepFrom = indent;
    }
    if (known && indent == 0 && (std::strcmp(pText, "}") == 0 || std::strcmp(pText, "};") == 0)) {
        spacingPending = true;
        emptyLines = 0;
    }
    previousEnded =
        parenDepth == 0 && (last == ';' || last == '{' || last == '}' || label ||
                            (last == ')' && Governs(pText, length)) ||
                            std::strcmp(pText, "else") == 0 || std::strcmp(pText, "do") == 0 ||
                            (last == '>' && BeginsWithWord(pText, length, "template")));
    std::memcpy(previous.text, pText, length + 1);
    previous.length = length;
    previousKnown = true;
    if (!label && !closes && known) {
        lastCodeIndent = indent;
    }
}

void StyleReader::openBlock(const char*, std::int32_t headIndent) {
    if (depth < kMostBlocks) {
        const Block* pAround = innermost();
        std::int8_t vote = -1;
        if (pAround != nullptr && pAround->kind == BlockKind::Namespace) {
            vote = headIndent > pAround->headIndent ? 1 : 0;
        } else if (pAround != nullptr) {
            vote = pAround->namespaceVote;
        }
        blocks[depth].kind = BlockKind::Other;
        blocks[depth].headIndent = headIndent;
        blocks[depth].namespaceVote = vote;
    }
    ++depth;
}

void StyleReader::closeBlock() {
    if (depth > 0) {
        --depth;
    }
}

bool StyleReader::allNamespaces() const {
    if (depth > kMostBlocks) {
        return false;
    }
    for (std::int32_t level = 0; level < depth; ++level) {
        if (blocks[level].kind != BlockKind::Namespace) {
            return false;
        }
    }
    return true;
}

const StyleReader::Block* StyleReader::innermost() const {
    return depth > 0 && depth <= kMostBlocks ? &blocks[depth - 1] : nullptr;
}

void StyleReader::decide(Config& config) const {
    const std::uint16_t kept = config.autoKept;
    auto free = [kept](std::uint16_t field) { return (kept & field) == 0; };
    const int step = MostVoted(counts.steps, StyleEvidence::kMostStep);
    if (step > 0 && free(kAutoIndent)) {
        config.indentSpacing = static_cast<std::int16_t>(step);
    }
    if (free(kAutoTabs)) {
        config.useTabs = Majority(counts.tabLines, counts.spaceLines, config.useTabs);
    }
    if (free(kAutoBraces)) {
        config.braceOnNewLine =
            Majority(counts.bracesOwnLine, counts.bracesJoined, config.braceOnNewLine);
    }
    if (free(kAutoFunctionBraces)) {
        // Apart only where the other braces are joined; with every brace on
        // its own line there is nothing to set apart.
        config.functionBraceOnNewLine =
            config.braceOnNewLine == True
                ? False
                : Majority(counts.functionBracesOwnLine, counts.functionBracesJoined,
                           config.functionBraceOnNewLine);
    }
    if (free(kAutoCaseLabels)) {
        config.indentCaseLabels =
            Majority(counts.caseLabelsIndented, counts.caseLabelsAtSwitch, config.indentCaseLabels);
    }
    if (free(kAutoNamespaces)) {
        config.indentNamespaces = Majority(counts.namespacesIndented, counts.namespacesNotIndented,
                                           config.indentNamespaces);
    }
    const int offset = MostVoted(counts.accessOffsets, StyleEvidence::kMostOffset);
    if (offset >= 0 && free(kAutoAccessLabels)) {
        config.accessLabelIndent = static_cast<std::int16_t>(offset);
    }
    if (free(kAutoDirectives)) {
        config.directivesAtColumn0 = Majority(counts.directivesAtColumn0, counts.directivesIndented,
                                              config.directivesAtColumn0);
    }
    if (free(kAutoGotoLabels)) {
        config.gotoLabelsAtColumn0 = Majority(counts.gotoLabelsAtColumn0, counts.gotoLabelsIndented,
                                              config.gotoLabelsAtColumn0);
    }
    const int spacing = MostVoted(counts.spacings, StyleEvidence::kMostSpacing);
    if (spacing >= 0 && free(kAutoFunctionSpacing)) {
        config.functionSpacing = static_cast<std::int16_t>(spacing);
    }
}

void ReadStyleOfText(const char* pText, std::size_t length, Config& config) {
    StyleReader reader;
    std::size_t start = 0;
    while (start < length) {
        const void* pEnd = std::memchr(pText + start, '\n', length - start);
        const std::size_t end =
            pEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pEnd) - pText)
                            : length;
        reader.readLine(pText + start, end - start);
        start = end + 1;
    }
    reader.decide(config);
}
