// The records that carry text through the formatter: InputStruct, one piece of
// an input line, and OutputStruct, one output line under construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>

#include "containers/any_object.h"
#include "settings/config.h"

// Kind of a piece; 0 is never used for a piece.
enum DataTypes : std::uint8_t {
    CComment = 1,  // block comment, or a line or part of a line inside one
    CppComment,    // line comment, "//" to the end of the line
    Code,          // a run of code text
    OBrace,        // "{"
    CBrace,        // "}" or "};"
    BlankLine      // an empty or blank input line; empty text
};

// The base of the records made and released for nearly every line: a
// released record is kept for reuse (see memory/record_pool.h), one store
// per thread and kind.
template <class Record>
class KeptRecord : public ANYOBJECT {
  public:
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    // The plain form, for callers that rely on a failure being thrown.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* pRecord) noexcept;
    static void operator delete(void* pRecord, const std::nothrow_t&) noexcept {
        operator delete(pRecord);
    }
    // Hands the records kept of this kind back to the heap.
    static void releaseKept();
};

class InputStruct;
class OutputStruct;
extern template class KeptRecord<InputStruct>;
extern template class KeptRecord<OutputStruct>;

// One piece of one input line, made by the decoder.
class InputStruct : public KeptRecord<InputStruct> {
  public:
    // Releases the record only; pData is never released here, since the text
    // normally moves on to an output line. Use CleanInputStruct to discard a
    // piece together with its text.
    ~InputStruct() override;

    DataTypes dataType = Code;
    // Comment pieces: True when code stays on the line the comment was cut
    // from. Tested against True exactly.
    Boolean attrib = False;
    // The piece's heap text (new[]), owned by the piece; never null while the
    // piece is on a queue.
    char* pData = nullptr;
    // Code pieces only. True for a preprocessor directive line, a line that
    // ends with a backslash and a line that continues one: the whole line is
    // this one piece, nothing was cut out of it, and its braces do not count.
    Boolean opaque = False;
    // True (with opaque) for a line to be written exactly as it was read apart
    // from its line end: a continued line, or a line inside a raw string
    // literal that spans lines. pData then holds the line untrimmed.
    Boolean verbatim = False;
    // On an opaque code piece of a line of code spliced by a backslash, or
    // spliced onto one, outside a directive («g(); \» then «}»): opening less
    // closing braces in its code up to a comment, literals passed over. The
    // compiler reads them as the braces they are, so they count for the depth
    // although the line is kept whole. 0 on every other piece.
    std::int32_t splicedBraces = 0;
    // On an opaque code piece that leaves a block comment open (a directive
    // «#define A 4 /* first line,»): where that comment's "/*" begins in the
    // text, -1 on every other piece. The comment's later lines are placed
    // from that column as they are from a comment's own.
    std::int16_t openCommentAt = -1;
    // With Config::keepContinuation, on code and brace pieces: the column at
    // which the piece's text begins in the line as read (a tab counts to the
    // next multiple of the tab width), -1 when unknown; and whether it is the
    // first code or brace piece of its line.
    std::int16_t inputColumn = -1;
    Boolean firstOnLine = False;
    // With inputColumn: the column as read right after the piece's text, or
    // after the last piece joined into it; -1 when unknown. Pieces joined
    // back into one text get a blank between them where one stood as read.
    std::int16_t inputEnd = -1;
    // With Config::keepContinuation, on an opening brace piece: the code
    // piece before it on its line ends with a name («MyType», «Optional<int>»)
    // right where the brace begins in the line as read: a braced initializer
    // written without a blank («MyType{}»).
    Boolean gluedToName = False;
    // With Config::keepContinuation, on a code piece that begins with "}":
    // that brace closes a brace list, which stands in the code, not a block.
    Boolean closesList = False;
    // Comment pieces, where the settings that keep comments in place ask for
    // it (CommentPlaces), else as here: the column the comment started at in
    // the line as read (-1 unknown), and the columns of blanks between it and
    // the text before it on that line (-1 unknown).
    std::int16_t column = -1;
    std::int16_t gap = -1;
    // A later line of a block comment: its column less that of the comment's
    // line before, as read.
    Boolean continuesComment = False;
    std::int16_t commentOffset = 0;
};

// What Config::keepContinuation carries from line to line on the lines
// themselves (construct/continuation_marks.h, layout/continuation.h): where each line stood as
// read, and how it belongs to the statement of the lines before it.
struct ContinuationMark {
    // The column as read of the piece the line was made from (InputStruct),
    // -1 when unknown, and whether that piece began its input line.
    std::int16_t inputColumn = -1;
    Boolean firstOnLine = False;
    // The input column of the first line of the line's statement, and
    // whether that line began its input line (then its column is the
    // statement's left edge as read, which a line may stand left of).
    std::int16_t statementColumn = -1;
    Boolean statementFirstOnLine = False;
    // True: the line goes on inside a parenthesis, bracket or brace list
    // that an earlier line of its statement left open.
    Boolean insideBrackets = False;
    // The indentation that first line is written with, once it is known; -1
    // before.
    std::int16_t statementIndent = -1;
    // Parentheses and brackets of the statement still open after this line.
    std::int32_t openDepth = 0;
    // The indentation line construction gave the line (brace depth).
    std::int16_t constructionIndent = 0;
    // True: the line belongs to the statement of an earlier line.
    Boolean continues = False;
    // True: that statement begins with "if", "while", "for" or "else", so a
    // line after its condition is the statement it governs.
    Boolean keywordStatement = False;
    // True: the line is one of the parameter declarations between an
    // old-style function head and its body («int f(a, b)» then «int a;»
    // and «char *b;»), so the ';' it ends with does not end the statement.
    Boolean oldStyleParameters = False;
    // On the last line of an input line: the brace lists (ListState) left
    // open at its end.
    std::int32_t listDepth = 0;
    std::int16_t listIndent = -1;
    Boolean endsInList = False;
};

// The brace lists that keepContinuation keeps in the code («= {1, 2,» ...
// «3};»), as they stand at the end of an input line: how many are open, the
// brace depth line construction had when the innermost was opened (a "}" at
// another depth closes a block, such as a lambda's inside the list), and
// whether the line ended inside one. pBefore is the last line already on
// the output queue that takes part in continuation (construct/continuation_lines.h), found
// once for both passes over the input line.
class OutputStruct;
struct ListState {
    std::int32_t depth = 0;
    std::int16_t indent = -1;
    bool endsInList = false;
    const OutputStruct* pBefore = nullptr;
    // No line that continuation marks comes of the input line.
    bool nothingToMark = false;
};

// The index in pIndentWords (indent_struct.h) of the keyword pText begins
// with as a whole word («format(s);» does not begin with "for", nor
// «elsewhere();» with "else"), or -1. "default" counts only as a label, with
// a ':' after it and blanks alone between: the «default;» that ends a
// defaulted member function written over two lines («= \n default;») is
// no label.
std::int8_t LeadingWordOf(const char* pText);

// For each byte, whether a keyword of pIndentWords begins with it: most
// lines begin with none, and are told without a call of LeadingWordOf.
struct KeywordLetters {
    bool begins[256];
    constexpr KeywordLetters() : begins() {
        for (const char letter : {'i', 'w', 'f', 'e', 'c', 'd'}) {
            begins[static_cast<unsigned char>(letter)] = true;
        }
    }
};
inline constexpr KeywordLetters kKeywordLetters;

class OutputStruct;
// The code text that the keyword tests read on a line with code: the code
// after the brace on a line that begins with one (OutputStruct::cuddled: «}
// else» reads «else»), else the whole code text.
inline const char* KeywordText(const OutputStruct& line);

// True when pComment is a block comment that goes on past the end of its line:
// its last block comment ("/*" with no "*/" after the opener) is left open;
// pComment may be several comments of one line joined by blanks. What follows
// it on the output line and on the lines after it is inside it, so it stays
// behind all the code of its line and is never moved in front of that code.
bool CommentStaysOpen(const char* pComment);

// What an output line is, told by its texts and OutputStruct::opaque. The
// kinds with code or a brace come last, in this order (layout::Takes).
enum class LineKind : std::uint8_t {
    Empty,    // no text: written as an empty line
    Comment,  // a comment and nothing else
    Code,     // code, with or without a comment
    Brace,    // a brace text ("{", "}" or "};"), with or without a comment
    Opaque,   // a directive, or a line continued by a backslash (OutputStruct::opaque)
};

// The facts of an output line that the passes read, kept on the line so
// that no pass measures or scans the line again for them. The functions of
// OutputStruct that set, hand in or hand out a text keep them true, and
// only they write them. The kind, which nearly every line is asked for, is
// worked out when a text is set; the leading keyword, the length and the
// last byte the first time a pass asks (OutputStruct::leadingWord,
// textLength, lastByte), so that a run whose passes never ask pays nothing
// for them. The label colon and the open comment, which a pass asks about a
// line once at most, are told by OutputStruct::endsWithLabel and
// commentStaysOpen from the kept facts and the text, each time asked.
struct LineSummary {
    // Kept once asked for; kNotYet before.
    static constexpr std::int8_t kNotYet = -2;

    // The length of the code text, or of the brace text when there is no
    // code (0 with neither); -1 before it is measured.
    mutable std::int64_t length = -1;
    // The input lines (counted from 1) the line's texts came from: set by
    // line construction when the line is made, widened when a brace of a
    // later line is joined to it; 0 when not known (a line made by hand).
    std::uint32_t firstInputLine = 0;
    std::uint32_t lastInputLine = 0;
    LineKind kind = LineKind::Empty;
    // True when the line came of input lines that are written exactly as
    // they were read (a format-off region, a line outside the ranges a run
    // may change): the writer writes those input lines in its place, and no
    // pass moves text onto the line or off it (OutputStruct::frozen).
    bool frozen = false;
    // OutputStruct::leadingWord, once asked for.
    mutable std::int8_t leadingWord = kNotYet;
    // The last byte of the code text, or of the brace text when there is no
    // code (NUL for an empty text or none); known once `length` is.
    mutable char lastByte = '\0';
};

// One output line: indentation, code or brace, filler spaces, comment. The
// texts are read as fields; they are set, handed in and handed out only
// through the member functions below, which keep `summary` true.
class OutputStruct : public KeptRecord<OutputStruct> {
  public:
    // An empty line: no texts, indentSpace and filler 0.
    OutputStruct();
    // Releases every text that is set (delete[]), each once.
    ~OutputStruct() override;

    // The line takes pText (new[], may be null) as its code text, with the
    // flags that go with it (see opaque and cuddled). A code text it held
    // before is not released: the caller has taken it, or it is pText.
    void setCode(char* pText, Boolean opaqueText = False, Boolean cuddledText = False) {
        pCode = pText;
        opaque = opaqueText;
        cuddled = cuddledText;
        summarizeCodeOrBrace();
    }
    // The line takes pText (new[], may be null) as its brace text; as with
    // setCode, one it held before is the caller's.
    void setBrace(char* pText) {
        pBrace = pText;
        summarizeCodeOrBrace();
    }
    // The line takes pText (new[], may be null) as its comment text; as
    // with setCode, one it held before is the caller's.
    void setComment(char* pText) {
        pComment = pText;
        if (pCode == nullptr && pBrace == nullptr) {
            summary.kind = pText != nullptr ? LineKind::Comment : LineKind::Empty;
        }
    }
    // Hands the comment text (or null) to the caller, who owns it then; the
    // line keeps no comment.
    char* takeComment() {
        char* pText = pComment;
        pComment = nullptr;
        if (pCode == nullptr && pBrace == nullptr) {
            summary.kind = LineKind::Empty;
        }
        return pText;
    }
    // The line came of the input lines first to last (counted from 1).
    void setInputLines(std::uint32_t first, std::uint32_t last) {
        summary.firstInputLine = first;
        summary.lastInputLine = last;
    }
    // The line holds what came of `other`'s input lines too: its range of
    // input lines grows to cover theirs (one not known, 0, is left out).
    // The line is frozen too when `other` is.
    void widenInputLines(const OutputStruct& other);
    // The line came of input lines that are written as read (see
    // LineSummary::frozen); set by the file's run when the line is made.
    void freeze() { summary.frozen = true; }
    // The one question the passes that move text from line to line ask:
    // the line stands for input lines written as read, so nothing is joined
    // onto it, taken off it, or moved across it.
    bool frozen() const { return summary.frozen; }

    // The length of the code text, or of the brace text when there is no
    // code; 0 when there is neither.
    std::size_t textLength() const {
        if (summary.length < 0) {
            measure();
        }
        return static_cast<std::size_t>(summary.length);
    }
    // The last byte of that text; NUL for an empty text or none.
    char lastByte() const {
        if (summary.length < 0) {
            measure();
        }
        return summary.lastByte;
    }
    // The keyword the line's keyword text (KeywordText) begins with, as a
    // whole word: its index in pIndentWords (indent_struct.h), or -1; -1
    // for a line without code.
    int leadingWord() const {
        if (summary.leadingWord == LineSummary::kNotYet) {
            findLeadingWord();
        }
        return summary.leadingWord;
    }
    // The code text ends with a label's ':': «case 1:», «default:»,
    // «public:», «private slots:», «done:» (words and blanks before the
    // ':', or a case label whatever its expression).
    bool endsWithLabel() const {
        // Most lines end with another byte, and are told without a call.
        return pCode != nullptr && lastByte() == ':' && labelBeforeColon();
    }
    // The comment text is a block comment left open at the end of the line
    // (CommentStaysOpen).
    bool commentStaysOpen() const { return CommentStaysOpen(pComment); }
    // The length of the code text up to a line comment that the decoder left
    // in it, blanks before the comment left out («b = 'x';  // don't», whose
    // "//" the decoder's quote test calls quoted, is «b = 'x';» to the
    // statement it ends); textLength() when there is none, and for a line
    // without code. Told from the text each time asked.
    std::size_t lengthBeforeLineComment() const;

    std::int16_t indentSpace;  // columns before the text; for a comment-only line, its column
    char* pCode;               // code text, owned, or null
    char* pBrace;              // "{", "}" or "};", owned, or null
    std::int16_t filler;       // spaces between the code or brace and the comment
    char* pComment;            // comment text, owned, or null
    // Copied from the code piece (see InputStruct). An opaque line takes no
    // joined brace and stops the brace search; indentation neither raises it
    // nor reads keywords in it. A verbatim line is written as pCode alone,
    // without indentation, filler or comment.
    Boolean opaque = False;
    Boolean verbatim = False;
    // True when pCode begins with the closing brace of a block and goes on
    // with the code that followed that brace on its input line («} else»,
    // «});»): the line counts as its closing brace for the depth, function
    // spacing and the end of a case group, and as the code after the brace
    // for the keyword tests. Only made with Config::cuddleBraces.
    Boolean cuddled = False;
    LineSummary summary;
    ContinuationMark continuation;
    // A later line of a block comment under indentComments: the writer puts
    // its comment commentOffset columns from where the comment of the line
    // before it started, as the two stood in the input, whatever indentSpace
    // says; whole levels of that indentation are tabs with useTabs, the rest
    // spaces.
    Boolean continuesComment = False;
    std::int16_t commentOffset = 0;
    // Marked by construction (construct/function_depth.h) when a function's
    // brace keeps its own line: True on a code line that stands at namespace
    // or file depth, where every block open around it is a namespace or a
    // linkage block. False on every line otherwise.
    Boolean atNamespaceDepth = False;
    // Copied from the code piece (InputStruct::openCommentAt): where the
    // block comment an opaque line leaves open begins in pCode, or -1.
    std::int16_t openCommentAt = -1;

    // Bookkeeping of the passes that rework waiting lines; never written out.
    // Brace placement's mark: 0 until it has looked at the line; the meaning
    // of other values belongs to brace_placement.cpp. Wide enough to hold a
    // distance between two positions of the queue.
    std::int32_t braceScan = 0;
    // True once indentation has applied its stack to this line as the front
    // line, so that a line that stays at the front is not raised again.
    Boolean indentApplied = False;

  private:
    // The kind, worked out again whenever the code or brace text is set;
    // the facts found on demand are forgotten.
    void summarizeCodeOrBrace() {
        summary.length = -1;
        summary.leadingWord = LineSummary::kNotYet;
        summary.kind = pCode != nullptr      ? (opaque == True ? LineKind::Opaque : LineKind::Code)
                       : pBrace != nullptr   ? LineKind::Brace
                       : pComment != nullptr ? LineKind::Comment
                                             : LineKind::Empty;
    }
    bool labelBeforeColon() const;
    void findLeadingWord() const {
        if (pCode == nullptr) {
            summary.leadingWord = -1;
            return;
        }
        const char* pText = KeywordText(*this);
        summary.leadingWord = kKeywordLetters.begins[static_cast<unsigned char>(pText[0])]
                                  ? LeadingWordOf(pText)
                                  : std::int8_t{-1};
    }
    // Measures the code or brace text into summary.length and lastByte.
    void measure() const;
};

inline const char* KeywordText(const OutputStruct& line) {
    const char* pText = line.pCode;
    if (line.cuddled == True) {
        ++pText;
        while (*pText == ' ') {
            ++pText;
        }
    }
    return pText;
}

// A new text (new[], owned by the caller): pFirst, a blank when `blank`,
// then pSecond, of the lengths given or measured; null when it cannot be
// allocated. The one way texts are joined, pieces and lines alike.
char* JoinedText(const char* pFirst, std::size_t firstLength, const char* pSecond,
                 std::size_t secondLength, bool blank);
char* JoinedText(const char* pFirst, const char* pSecond, bool blank);

// Hands every record the calling thread keeps for reuse back to the heap; a
// run calls it when it ends, so that nothing it made outlives it.
void ReleaseKeptRecords();

// Discards a piece and its text. Does nothing for null.
void CleanInputStruct(InputStruct* pItem);
