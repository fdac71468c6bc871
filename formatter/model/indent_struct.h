// IndentStruct, the record that the passes over waiting lines keep on the
// indent stack from line to line (indentation, its block records,
// continuation), and pIndentWords, the keywords whose lines make statement
// and case entries.
#pragma once

#include <cstdint>

#include "containers/any_object.h"

// The kinds of record, IndentStruct::indentType (see IndentStruct).
enum IndentKind : std::uint8_t {
    kStatementEntry = 1,
    kCaseEntry = 2,
    kConditionEntry = 3,
    kBlockEntry = 4,
    kShiftEntry = 5,
    kCaseBlockEntry = 6,
    kRaisedBlockEntry = 7,
};

// One record of the indent stack.
//
// A statement record (kStatementEntry) stands for `entries` statement entries
// made one after another by nested keyword lines ("if (a)", "if (b)", ...).
// Such entries are only ever applied together (every one of them raises the
// line once more) and ended together, so one record with a count serves the
// whole run and no pass has to walk it. A new statement entry is counted into
// the statement record on top; when the case entry between two statement
// records ends, the next pass that applies them counts them into one. Bit k
// of ifEntries is set while entry k + 1, counted from the bottom of the run,
// was made by an «if» (or «else if») whose «else» has not come: an «else»
// after the statement ends the entries from that «if» up and keeps the ones
// below it (the 64 bottom entries are kept track of; an «else» past them
// ends the whole run).
//
// A case record (kCaseEntry) is one entry made by a "case" or "default"
// label; it ends at the next line that contains a label or at the closing
// brace that stands at braceIndent.
//
// A condition record (kConditionEntry) stands for an "if", "while", "for" or
// "else" line whose parentheses are still open at its end («if (a &&»). It
// is only ever the top record, and it raises nothing itself: the records
// below it apply to the lines of the condition. The line that closes the
// parentheses is then tested as the keyword line would have been, so the
// statement entry, if any, raises the line after the condition. openBraces
// counts the brace lines met on the way; a closing brace that brings it
// below 0 ends the block the keyword line stands in, and the record with it.
//
// A block record (kBlockEntry) stands for a block whose lines go one level
// less deep than its braces say: the body of a namespace or extern "C" block
// when namespaces are not indented. braceIndent is the column line
// construction gave the braces of the block, and entries the number of block
// and case block records at and below this one. It ends at the closing brace
// at braceIndent, together with every record above it, which belongs inside
// the block. A case block record (kCaseBlockEntry) is the same for a case group
// in braces when case labels are not indented («case 1: {» down to its "}"):
// the label line, the braces and everything between go one level out.
// Without braces such a group stays where line construction put it and only
// its label goes out; labels then make no case entries.
//
// A shift record (kShiftEntry) is kept by layout/continuation.cpp for a
// block opened on a line that keepContinuation moved, or a lambda's body that
// keeps its offset as read: the block's lines move by `entries` columns, its
// closing line by as much as keeps its own offset as read. braceIndent is
// the column line construction gave the opening line; the record ends at the
// closing brace line line construction put there, with every record above
// it.
//
// A raised block record (kRaisedBlockEntry), with cuddleBraces
// only, stands for a block opened by a statement that an "if", "while",
// "for" or "else" governs («else» then «for (;;) {»): the block's lines and
// its closing brace move with its opening line, by `entries` levels (the
// whole raise of that line), of which statementEntries were the statement
// entries that raised it, with their ifEntries: an «else» on the line after
// the closing brace goes on under those statements. braceIndent is the column line construction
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

    std::uint8_t indentType;   // an IndentKind
    std::int16_t braceIndent;  // case entry: column of the "}" that closes the switch;
                               // block and shift records: column of the block's braces
    std::int32_t entries;      // statement record: entries it stands for (at least 1);
                               // raised block record: levels its lines move by;
                               // block record: block records at and below it;
                               // shift record: columns its lines move by
    std::int32_t openParens;   // condition record: parentheses still open
    std::int32_t openBraces;   // condition record: "{" lines less "}" lines since
    std::int16_t keyword;      // condition record: its keyword (IndentWord)
    // Statement record: which entries an «if» made (see above); raised block
    // record: those of the statement entries that raised its opening line.
    std::uint64_t ifEntries;
    // Raised block record: how many of its levels were statement entries.
    std::int32_t statementEntries;
    // Shift record, when its block keeps its offset as read: the columns its
    // closing line moves at least (its opening line's own move), and where
    // the statement of the opening line is written and stood as read (-1
    // when the block does not keep its offset).
    std::int32_t leastShift;
    std::int16_t statementIndent;
    std::int16_t statementColumn;
};

// The six keywords, each in a fixed field of 8 characters padded with NUL:
// "if", "while", "for", "else" make statement entries, "case" and "default"
// case entries. A line's code text is tested for beginning with each of them
// in this order, as a whole word.
extern const char pIndentWords[6][8];

// The index of each keyword in pIndentWords.
enum IndentWord : std::int16_t {
    kIfWord = 0,
    kWhileWord = 1,
    kForWord = 2,
    kElseWord = 3,
    kCaseWord = 4,
    kDefaultWord = 5,
};

// The first keyword in pIndentWords that makes a case entry: the ones before
// it make statement entries.
constexpr int kFirstCaseWord = kCaseWord;
