// The records that carry text through the formatter: InputStruct, one piece of
// an input line, and OutputStruct, one output line under construction.
#pragma once

#include <cstddef>
#include <cstdint>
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

// One output line: indentation, code or brace, filler spaces, comment.
class OutputStruct : public KeptRecord<OutputStruct> {
  public:
    // An empty line: no texts, indentSpace and filler 0.
    OutputStruct();
    // Releases every text that is set (delete[]), each once.
    ~OutputStruct() override;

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
    // A later line of a block comment under indentComments: the writer puts
    // its comment commentOffset columns from where the comment of the line
    // before it started, as the two stood in the input, whatever indentSpace
    // says; whole levels of that indentation are tabs with useTabs, the rest
    // spaces.
    Boolean continuesComment = False;
    std::int16_t commentOffset = 0;

    // Bookkeeping of the passes that rework waiting lines; never written out.
    // Brace placement's mark: 0 until it has looked at the line; the meaning
    // of other values belongs to brace_placement.cpp. Wide enough to hold a
    // distance between two positions of the queue.
    std::int32_t braceScan = 0;
    // True once indentation has applied its stack to this line as the front
    // line, so that a line that stays at the front is not raised again.
    Boolean indentApplied = False;
};

// Hands every record the calling thread keeps for reuse back to the heap; a
// run calls it when it ends, so that nothing it made outlives it.
void ReleaseKeptRecords();

// Discards a piece and its text. Does nothing for null.
void CleanInputStruct(InputStruct* pItem);

// True when pComment is a block comment that goes on past the end of its line:
// its last block comment ("/*" with no "*/" after the opener) is left open;
// pComment may be several comments of one line joined by blanks. What follows
// it on the output line and on the lines after it is inside it, so it stays
// behind all the code of its line and is never moved in front of that code.
bool CommentStaysOpen(const char* pComment);
