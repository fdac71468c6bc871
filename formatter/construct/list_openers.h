// What a brace opens, as the code before it tells: a brace list, whose braces
// KeepBraceLists keeps in the code, or a block; and the brace lists the
// decoder kept whole with the code before them.
#pragma once

#include <cstddef>

#include "formatter/model/line_items.h"

namespace list_openers {

// The code before an opening brace, ending as pText does, makes it a list's
// brace (see KeepBraceLists): it ends with what opens a list, or with the
// type of a compound literal.
bool OpensList(const char* pText, std::size_t length);
// Whether pText, `length` bytes long, ends with a word that makes a brace
// glued to it open a block, not an initializer: «else», «try» or «const»
// («void f() const{»).
bool EndsWithBlockWord(const char* pText, std::size_t length);
// Whether pText holds a word of the head of a class, union, enumeration or
// namespace («struct S{», «enum class E : int{»), after which a glued brace
// opens a block too.
bool HoldsHeadWord(const char* pText);
// pPiece's code text ends with a brace list that the decoder kept whole with
// the code before it, as the first brace group of its line («h{}» of
// «h{}(s);», «a = {1}» of «a = {1} + 2;»): the group holds no statement,
// and it stands inside an open parenthesis or bracket, or its brace is glued
// to a name that opens no block, or follows what opens a list.
bool EndsWithWholeList(InputStruct* pPiece);

}  // namespace list_openers
