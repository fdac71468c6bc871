// The shapes of code lines that more than one stage reads: a line that opens
// a namespace or linkage block, the head of a function, a goto label. Each
// reads one line's code text (as a piece or an output line holds it: no
// leading blanks, no comment) and nothing around it, so the layout passes and
// the style inference (formatter/infer) tell them the same way.
#pragma once

namespace shapes {

// Whole-word prefix test: pText begins with pWord and no identifier byte
// follows it; the text after the word, or null. Compared a byte at a time:
// most lines differ at the first or second byte.
const char* AfterWord(const char* pText, const char* pWord);
// pText past its leading blanks and tabs.
const char* SkipBlanks(const char* pText);

// «namespace a», «namespace {», «inline namespace v1 {», «extern "C"»,
// «extern "C++" {»: a line that opens a namespace or a linkage block (an
// alias «namespace a = b;» and «extern "C" int f();» open none). pCode is
// not null.
bool IsNamespaceLine(const char* pCode);

// The last line of a function's head: code that ends with ")", or with ")"
// and qualifiers after it (const, volatile, noexcept, override, final, "&",
// "&&") or a trailing return type («-> int»), and is neither a statement of
// a keyword (if, for, while, switch, catch, return, ...) nor a lambda
// («[&](int x)»). Whether it stands at namespace depth is the caller's to
// know. pCode is not null.
bool IsFunctionHead(const char* pCode);

// «done:», «retry :»: one name, blanks, and the ":" that ends the code; not
// an access label (public, protected, private, and Qt's signals, slots,
// Q_SIGNALS, Q_SLOTS, which stand where access labels do), nor «default:».
// pCode is not null.
bool IsGotoLabel(const char* pCode);

}  // namespace shapes
