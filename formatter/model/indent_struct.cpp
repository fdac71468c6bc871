/*
 * Holds the keyword table that LeadingWordOf matches lines against, and the starting state of
 * indent records.
 */
#include "formatter/model/indent_struct.h"

// Reordering rows breaks IndentWord and the letters "iwfecd" in KeywordIndex.
const char pIndentWords[6][8] = {"if", "while", "for", "else", "case", "default"};

// The -1 values mean no kept offset, since 0 is a real column.
IndentStruct::IndentStruct()
    : indentType(0),
      braceIndent(0),
      entries(1),
      openParens(0),
      openBraces(0),
      keyword(0),
      ifEntries(0),
      statementEntries(0),
      leastShift(0),
      statementIndent(-1),
      statementColumn(-1) {}

IndentStruct::~IndentStruct() {}
