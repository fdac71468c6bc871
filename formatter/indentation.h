// Indentation: one more level for statements that if/while/for/else govern
// without braces and for the lines of case and default groups, kept in a
// stack of IndentStruct entries that lives for the whole file.
#pragma once

#include <cstdint>

#include "containers/any_object.h"
#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "settings/config.h"

// One record of the indent stack.
//
// A statement record (indentType 1) stands for `entries` statement entries
// made one after another by nested keyword lines ("if (a)", "if (b)", ...).
// Such entries are only ever applied together (every one of them raises the
// line once more) and ended together, so one record with a count serves the
// whole run and no pass has to walk it. A new statement entry is counted into
// the statement record on top; when the case entry between two statement
// records ends, the next pass that applies them counts them into one.
//
// A case record (indentType 2) is one entry made by a "case" or "default"
// label; it ends at the next line that contains a label or at the closing
// brace that stands at braceIndent.
//
// A condition record (indentType 3) stands for an "if", "while", "for" or
// "else" line whose parentheses are still open at its end («if (a &&»). It
// is only ever the top record, and it raises nothing itself: the records
// below it apply to the lines of the condition. The line that closes the
// parentheses is then tested as the keyword line would have been, so the
// statement entry, if any, raises the line after the condition. openBraces
// counts the brace lines met on the way; a closing brace that brings it
// below 0 ends the block the keyword line stands in, and the record with it.
//
// A block record (indentType 4) stands for a block whose lines go one level
// less deep than its braces say: the body of a namespace or extern "C" block
// when namespaces are not indented. braceIndent is the column line
// construction gave the braces of the block, and entries the number of block
// and case block records at and below this one. It ends at the closing brace
// at braceIndent, together with every record above it, which belongs inside
// the block. A case block record (indentType 6) is the same for a case group
// in braces when case labels are not indented («case 1: {» down to its "}"):
// the label line, the braces and everything between go one level out.
// Without braces such a group stays where line construction put it and only
// its label goes out; labels then make no case entries.
//
// A shift record (indentType kShiftEntry) is kept by continuation.cpp for a
// block opened on a line that keepContinuation moved, or a lambda's body that
// keeps its offset as read: the block's lines move by `entries` columns, its
// closing line by as much as keeps its own offset as read. braceIndent is
// the column line construction gave the opening line; the record ends at the
// closing brace line line construction put there, with every record above
// it.
//
// A raised block record (indentType kRaisedBlockEntry), with cuddleBraces
// only, stands for a block opened by a statement that an "if", "while",
// "for" or "else" governs («else» then «for (;;) {»): the block's lines and
// its closing brace move with its opening line, by `entries` levels (the
// whole raise of that line). braceIndent is the column line construction
// gave the opening line. The record ends at the closing brace line line
// construction put there, with every record above it, except when that line
// goes on into another block («} else {»), which then moves the same way.
//
// Block, shift and raised block records raise nothing the way the others do:
// the passes here leave them where they are and look past them.
class IndentStruct : public ANYOBJECT {
  public:
    // entries 1, every other field 0. Made with new (std::nothrow).
    IndentStruct();
    // Releases the record only.
    ~IndentStruct() override;

    std::uint8_t indentType;   // 1 statement, 2 case, 3 condition, 4 block, 5 shift, 6 case block,
                               // 7 raised block
    std::int16_t braceIndent;  // case entry: column of the "}" that closes the switch;
                               // block and shift records: column of the block's braces
    std::int32_t entries;      // statement record: entries it stands for (at least 1);
                               // raised block record: levels its lines move by;
                               // block record: block records at and below it;
                               // shift record: columns its lines move by
    std::int32_t openParens;   // condition record: parentheses still open
    std::int32_t openBraces;   // condition record: "{" lines less "}" lines since
    std::int16_t keyword;      // condition record: index of its keyword in pIndentWords
    // Shift record, when its block keeps its offset as read: the columns its
    // closing line moves at least (its opening line's own move), and where
    // the statement of the opening line is written and stood as read (-1
    // when the block does not keep its offset).
    std::int32_t leastShift;
    std::int16_t statementIndent;
    std::int16_t statementColumn;
};

// indentType of a condition record, a block record, a shift record and a
// case block record.
constexpr std::uint8_t kConditionEntry = 3;
constexpr std::uint8_t kBlockEntry = 4;
constexpr std::uint8_t kShiftEntry = 5;
constexpr std::uint8_t kCaseBlockEntry = 6;
constexpr std::uint8_t kRaisedBlockEntry = 7;

// The six keywords, each in a fixed field of 8 characters padded with NUL:
// "if", "while", "for", "else" make statement entries, "case" and "default"
// case entries. A line's code text is tested for beginning with each of them
// in this order, as a whole word.
// Index of the first keyword in pIndentWords that makes a case entry.
constexpr int kFirstCaseWord = 4;

extern const char pIndentWords[6][8];

// One pass over the front of the queue, run before its front line is written:
// applies the stack to the front line (IndentNonBraceCode), then makes an
// entry for the line after it when the front line is a keyword line that
// governs it, or else ends the statement entries on top of the stack.
//
// An "if", "while", "for" or "else" line governs nothing when its parentheses
// are all closed and its code ends with ";" or "}" («if (a) return;»,
// «while (x < 10);»): the statement is complete on it. A keyword line whose
// parentheses are still open is tested at the line that closes them, and the
// lines between are raised only by the entries made before. The line that
// decides is the first one after the keyword line that has code or a brace:
// comment-only and empty lines between them are passed over.
//
// Lines marked opaque are never raised, no keyword is read in them, and they
// make and end no entries; when a keyword line is followed by opaque lines,
// the first line after them decides whether it governs a statement.
//
// Takes pOutputQueue over and returns the queue to go on with: this
// implementation always returns the same object, or null when memory ran out,
// after which the queue and every line on it have been destroyed. Running out
// of memory includes a push onto the stack that finds none; the record that
// could not be pushed is destroyed. The stack stays with the caller in either
// case and still owns the records on it. A null queue gives null.
QueueList* IndentNonBraces(StackList* pIndentStack, QueueList* pOutputQueue, const Config& config);

// Applies the entries on top of the stack to the front line L, once per line:
// a line marked indentApplied (it stayed at the front for another pass, after
// a comment was put in front of it) is left as it is. When namespaces or case
// labels are not indented, the block records come first: L may end or open
// one, and goes one level out per block it lies in, a comment beside it
// keeping its column (its gap, with keepCommentGap). Each statement entry on
// top raises a code line by indentSpacing, and the first case entry below
// them raises a code or brace line too, unless L contains "case" or "default"
// or L is the "}" at the entry's braceIndent, which ends the case entry.
// A comment beside raised code keeps its column: the filler shrinks by the
// raise, and when less than one space would remain the comment moves onto a
// comment line of its own put in front of L (indentSpace 0, filler
// commentsWithCode), so that it never touches the code. A block comment that
// goes on past its line (CommentStaysOpen) would then hold the code; it stays
// beside it with one space instead.
// Ownership and result as for IndentNonBraces.
QueueList* IndentNonBraceCode(QueueList* pOutputQueue, StackList* pIndentStack,
                              const Config& config);

// Opening less closing parentheses in a line of code. Parentheses inside
// string and character literals do not count; a quote inside a number
// («1'000») is a digit separator, not a literal. ParenBalance finds the bytes
// that matter sixteen at a time (FirstOf) up to the first quote;
// ScannedParenBalance reads the line byte by byte, and the tests hold
// ParenBalance to it.
std::int32_t ParenBalance(const char* pCode);
std::int32_t ScannedParenBalance(const char* pCode);
