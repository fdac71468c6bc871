/*
 * Cuts C++ text into preprocessing tokens, compares two texts by them, and makes odd texts and
 * random edits to try such comparisons on. A text first goes through mapSplices, which settles
 * line ends and takes out splices but keeps a way back to the original lines; Lexer::run then
 * walks the result and lexToken cuts one token at a time. What a character means can depend on the
 * tokens before it, so the lexer carries state about the current line and directive. A Lexer
 * serves for a single run, since run hands its token list away.
 */
#include "tests/reference_meaning.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <random>

namespace {

// The text after the first two phases, with a way back to the lines of the
// original: `logical` is what the lexer reads; `offsets[i]` is where its
// character i stands in `physical` (the text with its line ends made LF), which
// raw string literals are read from, since splices inside them are undone.
struct SpliceMap {
    std::string physical;
    std::string logical;
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> lineStarts;  // offsets in `physical` where each line begins

    int lineOf(std::size_t physicalOffset) const {
        auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), physicalOffset);
        return static_cast<int>(next - lineStarts.begin());
    }
    // First logical character at or after a physical offset.
    std::size_t logicalAt(std::size_t physicalOffset) const {
        // An offset inside a splice has no entry, so the search lands on the character after the
        // splice; past the last character it gives the length of `logical`.
        return static_cast<std::size_t>(
            std::lower_bound(offsets.begin(), offsets.end(), physicalOffset) - offsets.begin());
    }
};

// The first pass makes each line end a single line feed, so the second has only one form of splice
// to look for. `offsets` gains an entry exactly when `logical` gains a character, which keeps both
// the same length and `offsets` ascending, as the binary searches need.
SpliceMap mapSplices(std::string_view text) {
    SpliceMap map;
    map.physical.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CR LF is one line end, and so is a CR that no LF follows.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            map.physical += '\n';
            continue;
        }
        map.physical += text[i];
    }
    const std::string& physical = map.physical;
    map.lineStarts.push_back(0);
    map.logical.reserve(physical.size());
    map.offsets.reserve(physical.size());
    for (std::size_t i = 0; i < physical.size(); ++i) {
        if (physical[i] == '\n') {
            map.lineStarts.push_back(i + 1);
        }
        // The line start is recorded although the line feed disappears; otherwise tokens after a
        // splice would be reported a line too early.
        if (physical[i] == '\\' && i + 1 < physical.size() && physical[i + 1] == '\n') {
            map.lineStarts.push_back(i + 2);
            ++i;
            continue;
        }
        map.logical += physical[i];
        map.offsets.push_back(i);
    }
    return map;
}

// Takes an unsigned char so that bytes of UTF-8 text compare as 0x80 and above. Each such byte
// counts as a letter, which keeps a multi-byte character inside one identifier.
bool isIdentifierStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isIdentifierChar(unsigned char c) {
    return isIdentifierStart(c) || isDigit(c);
}

bool isHorizontalSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isEncodingPrefix(std::string_view word) {
    return word == "u8" || word == "u" || word == "U" || word == "L";
}

// The whole word has to match: in xR"(a)" the word is xR, so no raw string begins there.
bool isRawPrefix(std::string_view word) {
    return word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
}

// Longest first, so the first match is the longest one. Views, so that the
// search knows each length and first character without measuring.
constexpr std::string_view kPunctuators[] = {
    "%:%:", "...", "<<=", ">>=", "->*", "<=>", "::", "->", ".*", "++", "--", "<<", ">>", "<=", ">=",
    "==",   "!=",  "&&",  "||",  "*=",  "/=",  "%=", "+=", "-=", "&=", "|=", "^=", "##", "<:", ":>",
    "<%",   "%>",  "%:",  "{",   "}",   "[",   "]",  "(",  ")",  "#",  ";",  ":",  "?",  ".",  "~",
    "!",    "+",   "-",   "*",   "/",   "%",   "^",  "&",  "|",  "=",  "<",  ">",  ",",
};

class Lexer {
  public:
    // Members are initialised in the order of their declaration, so `map` has to stay declared
    // before `src`, which refers into it. A copied Lexer would still read the text of the one it
    // was copied from.
    explicit Lexer(std::string_view text) : map(mapSplices(text)), src(map.logical) {}

    std::vector<PpToken> run();
    std::size_t hashesOutside() const { return strayHashes; }

  private:
    // NUL past the end matches none of the characters looked for, so lookahead needs no length
    // check. The text may hold a NUL itself, which is why loops ask has() instead.
    char at(std::size_t i) const { return i < src.size() ? src[i] : '\0'; }
    bool has(std::size_t i) const { return i < src.size(); }
    // An index at the end of `logical` has no offset, so the end of the physical text stands in
    // for it, as when the end of the text closes a directive.
    int lineAt(std::size_t logicalIndex) const {
        return map.lineOf(logicalIndex < map.offsets.size() ? map.offsets[logicalIndex]
                                                            : map.physical.size());
    }

    void emit(PpKind kind, std::size_t begin, std::size_t end);
    void emitText(PpKind kind, std::string text, std::size_t begin);
    std::size_t ucnLength(std::size_t i) const;
    std::size_t identifierEnd(std::size_t i) const;
    std::size_t numberEnd(std::size_t i) const;
    std::size_t quotedEnd(std::size_t quote) const;  // past the closing quote, or 0
    bool lexRawString(std::size_t begin, std::size_t quote);
    bool wantsHeaderName() const;
    void lexToken();

    SpliceMap map;
    const std::string& src;
    std::size_t pos = 0;
    // Set by blanks, comments and line ends, cleared by each token emitted.
    bool spaceBefore = false;
    bool atLineStart = true;  // no token since the last line end outside comments
    bool inDirective = false;
    std::size_t directiveStart = 0;  // index of the directive's "#" in `tokens`
    std::vector<PpToken> tokens;
    std::size_t strayHashes = 0;  // "#" and "##" tokens outside directives
};

// For tokens that are a plain stretch of `logical`. It also advances `pos`, which emitText leaves
// alone because a raw string has its text from elsewhere and sets `pos` itself.
void Lexer::emit(PpKind kind, std::size_t begin, std::size_t end) {
    emitText(kind, src.substr(begin, end - begin), begin);
    pos = end;
}

// The tests read the state left by the tokens before this one, so they must come before the push
// and the two resets at the end.
void Lexer::emitText(PpKind kind, std::string text, std::size_t begin) {
    if (atLineStart && kind == PpKind::Punctuator && (text == "#" || text == "%:")) {
        inDirective = true;
        directiveStart = tokens.size();
    } else if (inDirective && kind == PpKind::Punctuator && text == "(" && !spaceBefore &&
               tokens.size() == directiveStart + 3 && tokens[directiveStart + 1].text == "define") {
        // In "#define F(" the tokens #, define and F are already stored, hence directiveStart + 3.
        // A blank or a comment before the parenthesis sets spaceBefore and leaves it a plain
        // Punctuator; a splice does not, being gone by now.
        kind = PpKind::MacroParams;
    } else if (!inDirective && kind == PpKind::Punctuator &&
               (text == "#" || text == "%:" || text == "##" || text == "%:%:")) {
        // The # and ## operators in a macro body are not counted, since inDirective holds to the
        // end of the line. A "##" at the start of a line opens no directive and is counted.
        ++strayHashes;
    }
    tokens.push_back(PpToken{kind, std::move(text), lineAt(begin)});
    atLineStart = false;
    spaceBefore = false;
}

// The length of the universal character name at i (backslash, 'u' and four
// hex digits, or backslash, 'U' and eight), or 0. A backslash and a 'u'
// without their hex digits make no character name: the backslash is a token
// of its own, and lexing goes on at the 'u', which may begin a literal's
// prefix: a backslash written before uR"(x)" leaves that a raw string literal.
std::size_t Lexer::ucnLength(std::size_t i) const {
    if (at(i) != '\\' || (at(i + 1) != 'u' && at(i + 1) != 'U')) {
        return 0;
    }
    std::size_t digits = at(i + 1) == 'u' ? 4 : 8;
    for (std::size_t k = 0; k < digits; ++k) {
        unsigned char c = static_cast<unsigned char>(at(i + 2 + k));
        if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return 0;
        }
    }
    return digits + 2;
}

// Digits are accepted from the first character on, so callers check the start themselves. Returns
// i unchanged when nothing there belongs to an identifier.
std::size_t Lexer::identifierEnd(std::size_t i) const {
    while (has(i)) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (isIdentifierChar(c)) {
            ++i;
        } else if (std::size_t ucn = ucnLength(i); ucn != 0) {
            i += ucn;
        } else {
            break;
        }
    }
    return i;
}

// Follows the loose shape of a preprocessing number, not of a valid one: 1e+5 is one token and so
// is 0xe+1, because a sign after e or p is taken whatever the base. The first character, a digit
// or a dot, was tested by the caller.
std::size_t Lexer::numberEnd(std::size_t i) const {
    ++i;
    while (has(i)) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        char next = at(i + 1);
        if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (next == '+' || next == '-')) {
            i += 2;
        } else if (c == '\'' && isIdentifierChar(static_cast<unsigned char>(next))) {
            // In 1'0 the number goes on past the quote; in 1'+' it ends after the 1, since no
            // identifier character follows the quote.
            i += 2;  // digit separator
        } else if (isIdentifierChar(c) || c == '.') {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

std::size_t Lexer::quotedEnd(std::size_t quote) const {
    char close = src[quote];
    for (std::size_t i = quote + 1; has(i); ++i) {
        char c = src[i];
        if (c == '\n') {
            return 0;
        }
        if (c == close) {
            return i + 1;
        }
        // A backslash can still stand before a line feed here, when a splice lay between the two.
        // That line feed must not be skipped as an escaped character, because it ends the search.
        if (c == '\\' && has(i + 1) && src[i + 1] != '\n') {
            ++i;
        }
    }
    return 0;
}

// A raw string is read from the physical text, splices included, from its
// opening quote to the first ")delimiter"". Returns false when what follows
// the quote is no valid delimiter, so the caller lexes it another way.
bool Lexer::lexRawString(std::size_t begin, std::size_t quote) {
    const std::string& physical = map.physical;
    std::size_t open = map.offsets[quote] + 1;
    std::size_t paren = open;
    while (paren < physical.size() && physical[paren] != '(') {
        char c = physical[paren];
        // A delimiter has at most 16 characters, each printable ASCII other
        // than a parenthesis or a backslash: a quote may be one, a byte of
        // UTF-8 text may not.
        auto byte = static_cast<unsigned char>(c);
        // A delimiter of exactly 16 characters passes: the loop ends at its parenthesis before the
        // length is tested again.
        if (paren - open == 16 || c == ')' || c == '\\' || byte <= 0x20 || byte >= 0x7F) {
            return false;
        }
        ++paren;
    }
    if (paren >= physical.size()) {
        return false;
    }
    // For R"x(a)x" this is )x", so a )" inside the literal does not end it.
    std::string closing = ")" + physical.substr(open, paren - open) + "\"";
    std::size_t close = physical.find(closing, paren + 1);
    std::size_t end = close == std::string::npos ? physical.size() : close + closing.size();
    // The prefix comes from the logical text, with any splice in it undone; from the quote on the
    // physical text is copied, so a backslash and line end inside the literal take part in the
    // comparison.
    std::string text = src.substr(begin, quote - begin) +
                       physical.substr(map.offsets[quote], end - map.offsets[quote]);
    // Back to the logical text, where lexing resumes. A suffix such as _s directly after the
    // closing quote is read there and joins the token.
    std::size_t next = map.logicalAt(end);
    std::size_t suffixEnd = has(next) && isIdentifierStart(static_cast<unsigned char>(src[next]))
                                ? identifierEnd(next)
                                : next;
    text += src.substr(next, suffixEnd - next);
    emitText(PpKind::StringLiteral, std::move(text), begin);
    pos = suffixEnd;
    return true;
}

// Judges by the tokens stored since the directive's "#". At the "<" of "#include <vector>" there
// are two, # and include; at that of "#if __has_include(<vector>)" there are four, the last two
// being __has_include and the parenthesis.
bool Lexer::wantsHeaderName() const {
    if (!inDirective) {
        return false;
    }
    std::size_t count = tokens.size() - directiveStart;
    if (count == 2) {
        const std::string& word = tokens[directiveStart + 1].text;
        return word == "include" || word == "include_next" || word == "import";
    }
    if (count >= 3 && tokens.back().text == "(") {
        const std::string& word = tokens[tokens.size() - 2].text;
        return word == "__has_include" || word == "__has_include_next";
    }
    return false;
}

// The order of the attempts matters: words with their literals, numbers, header names, quotes,
// punctuators, and Other for what is left. Each path moves `pos` by at least one character, which
// run needs in order to end.
void Lexer::lexToken() {
    std::size_t begin = pos;
    unsigned char c = static_cast<unsigned char>(src[pos]);
    char next = at(pos + 1);
    if (isIdentifierStart(c) || ucnLength(pos) != 0) {
        std::size_t end = identifierEnd(pos);
        std::string_view word(src.data() + begin, end - begin);
        char after = at(end);
        // When lexRawString returns false it has changed nothing, so the prefix goes out as an
        // identifier and the next call starts at the quote.
        if (after == '"' && isRawPrefix(word) && lexRawString(begin, end)) {
            return;
        }
        if ((after == '"' || after == '\'') && isEncodingPrefix(word) && quotedEnd(end) != 0) {
            // `pos` moves to the quote while `begin` stays at the prefix, so u8'a' becomes one
            // token. Without a closing quote the prefix is an identifier of its own.
            pos = end;
            // fall through to the literal below, which keeps the prefix
        } else {
            emit(PpKind::Identifier, begin, end);
            return;
        }
    } else if (isDigit(c) || (c == '.' && isDigit(static_cast<unsigned char>(next)))) {
        emit(PpKind::Number, begin, numberEnd(pos));
        return;
    }
    char quote = src[pos];
    if (quote == '<' && wantsHeaderName()) {
        // Stopping at a line feed leaves a "<" that is not closed on its line to be lexed as an
        // operator.
        std::size_t close = src.find_first_of(">\n", pos + 1);
        if (close != std::string::npos && src[close] == '>') {
            emit(PpKind::HeaderName, begin, close + 1);
            return;
        }
    }
    if (quote == '"' || quote == '\'') {
        std::size_t end = quotedEnd(pos);
        if (end == 0) {
            emit(PpKind::Other, begin, pos + 1);
            return;
        }
        if (has(end) && isIdentifierStart(static_cast<unsigned char>(src[end]))) {
            end = identifierEnd(end);
        }
        emit(quote == '"' ? PpKind::StringLiteral : PpKind::CharLiteral, begin, end);
        return;
    }
    // "<::" not followed by ':' or '>' is "<" then "::", so that a template
    // argument list can open with a qualified name.
    if (src.compare(pos, 3, "<::") == 0 && at(pos + 3) != ':' && at(pos + 3) != '>') {
        // Only the "<" is taken and the next call reads "::". The table alone would match the
        // digraph "<:" here.
        emit(PpKind::Punctuator, begin, pos + 1);
        return;
    }
    for (std::string_view candidate : kPunctuators) {
        if (candidate[0] == src[pos] && src.compare(pos, candidate.size(), candidate) == 0) {
            emit(PpKind::Punctuator, begin, pos + candidate.size());
            return;
        }
    }
    emit(PpKind::Other, begin, pos + 1);
}

std::vector<PpToken> Lexer::run() {
    while (has(pos)) {
        char c = src[pos];
        if (c == '\n') {
            if (inDirective) {
                tokens.push_back(PpToken{PpKind::DirectiveEnd, "", lineAt(pos)});
                inDirective = false;
            }
            atLineStart = true;
            spaceBefore = true;
            ++pos;
        } else if (isHorizontalSpace(c)) {
            spaceBefore = true;
            ++pos;
        } else if (c == '/' && at(pos + 1) == '*') {
            // Line feeds inside the comment are skipped with it, so a directive goes on after a
            // comment of several lines, and a "#" after a comment that opens the line still starts
            // one.
            std::size_t close = src.find("*/", pos + 2);
            pos = close == std::string::npos ? src.size() : close + 2;
            spaceBefore = true;
        } else if (c == '/' && at(pos + 1) == '/') {
            std::size_t lineEnd = src.find('\n', pos);
            // Stops at the line feed, not past it, so that the line end branch still closes a
            // directive.
            pos = lineEnd == std::string::npos ? src.size() : lineEnd;
            spaceBefore = true;
        } else {
            lexToken();
        }
    }
    if (inDirective) {
        // A directive closed by the end of the text gets the same marker, so a missing final line
        // end makes no difference to the comparison.
        tokens.push_back(PpToken{PpKind::DirectiveEnd, "", lineAt(pos)});
    }
    // A member is not moved by a plain return. The list is spent afterwards, but strayHashes can
    // still be read.
    return std::move(tokens);
}

// Lines are left out, since a re-layout may move a token to another line.
bool sameToken(const PpToken& a, const PpToken& b) {
    return a.kind == b.kind && a.text == b.text;
}

std::string shown(const PpToken* pToken) {
    if (pToken == nullptr) {
        return "end of text";
    }
    if (pToken->kind == PpKind::DirectiveEnd) {
        return "end of directive";
    }
    std::string text;
    // Read as unsigned, bytes of UTF-8 text pass through unchanged; as negative values they would
    // fall below 0x20 and be escaped.
    for (unsigned char c : pToken->text) {
        if (text.size() >= 60) {
            text += "...";
            break;
        }
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    text = "`" + text + "`";
    if (pToken->kind == PpKind::MacroParams) {
        text += " opening a parameter list";
    }
    return text;
}

// The index is past the end when one text's tokens are only the beginning of the other's.
int lineOrLast(const std::vector<PpToken>& tokens, std::size_t index, std::string_view text) {
    if (index < tokens.size()) {
        return tokens[index].line;
    }
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

std::vector<PpToken> preprocessingTokens(std::string_view text) {
    return Lexer(text).run();
}

std::size_t hashesOutsideDirectives(std::string_view text) {
    Lexer lexer(text);
    // The tokens are dropped; the run is needed because it does the counting.
    lexer.run();
    return lexer.hashesOutside();
}

// "#define F(x)" gives "# define F( x ) <eod>", while "#define F (x)" gives "# define F ( x )
// <eod>".
std::string printableTokens(std::string_view text) {
    std::string out;
    for (const PpToken& token : preprocessingTokens(text)) {
        if (!out.empty() && token.kind != PpKind::MacroParams) {
            out += ' ';
        }
        out += token.kind == PpKind::DirectiveEnd ? "<eod>" : token.text;
    }
    return out;
}

std::string describeDifference(std::string_view before, std::string_view after) {
    std::vector<PpToken> a = preprocessingTokens(before);
    std::vector<PpToken> b = preprocessingTokens(after);
    std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Stops at the first difference or at the end of the shorter list; the second case is a
    // difference too unless both lists end there.
    while (i < common && sameToken(a[i], b[i])) {
        ++i;
    }
    if (i == a.size() && i == b.size()) {
        return {};
    }
    std::string context;
    // Up to four tokens before the difference: with i at 6 they are 2 to 5. Taking them from `a`
    // is enough, as `b` has the same ones there.
    for (std::size_t k = i > 4 ? i - 4 : 0; k < i; ++k) {
        if (!context.empty()) {
            context += ' ';
        }
        std::string piece = a[k].kind == PpKind::DirectiveEnd ? "<eod>" : a[k].text;
        context += piece.size() > 30 ? piece.substr(0, 30) + "..." : piece;
    }
    std::string message = "line " + std::to_string(lineOrLast(a, i, before)) + " vs line " +
                          std::to_string(lineOrLast(b, i, after)) + ": " +
                          shown(i < a.size() ? &a[i] : nullptr) + " vs " +
                          shown(i < b.size() ? &b[i] : nullptr);
    if (!context.empty()) {
        message += ", after `" + context + "`";
    }
    return message;
}

namespace {

// Many pieces gain their meaning only when joined, such as a backslash before a line feed or
// "0x1p" before "+". The line feed is listed twice and so drawn twice as often. Pieces are
// appended as C strings, so none can contain a NUL.
const char* const kTrickyPieces[] = {
    " ",
    "  ",
    "\t",
    "\n",
    "\n",
    "\r\n",
    "\r",
    "\\\n",
    "\\\r\n",
    "\\\r",
    "\\",
    "/",
    "*",
    "/*",
    "*/",
    "//",
    "\"",
    "'",
    "R\"",
    "R\"x(",
    ")x\"",
    "R\"(",
    ")\"",
    "(",
    ")",
    "u8",
    "u",
    "L",
    "U",
    "R",
    "#",
    "%:",
    "##",
    "%",
    ":",
    "<",
    ">",
    "<::",
    "define ",
    "include",
    "__has_include",
    "import",
    "#include <",
    "#define F(",
    "a",
    "b1",
    "_x",
    "0",
    "1'0",
    "0x1p",
    "e",
    "+",
    "-",
    ".",
    "..",
    "...",
    "=",
    "\\u00C0",
    "\\U0001F600",
    "\\u12",
    "{",
    "}",
    ";",
    ",",
    "\xC3\xA9",
    "@",
    "\v",
    "\f",
    "x\"s\"",
    "'c'",
    "\"a b\"",
    "\x01",
    "\x7F",
};

}  // namespace

// The engine's sequence is fixed by the standard but the distribution's is not, so a seed may give
// another text with another standard library.
std::string trickyText(unsigned seed, std::size_t pieces) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kTrickyPieces) - 1);
    std::string text;
    for (std::size_t count = 0; count < pieces; ++count) {
        text += kTrickyPieces[pick(random)];
    }
    return text;
}

// Makes one to three edits, each on the result of the one before. An edit can leave the text as it
// was, for instance an erasure drawn at its very end.
std::string editedText(const std::string& text, unsigned seed) {
    std::mt19937 random(seed);
    std::string edited = text;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int count = 0; count < edits; ++count) {
        // The position may equal the size, which is valid for inserting but not for erasing or
        // replacing, hence the tests in the cases below.
        const std::size_t at = edited.empty() ? 0 : random() % (edited.size() + 1);
        switch (random() % 6) {
            case 0:
                edited.insert(at, kTrickyPieces[random() % std::size(kTrickyPieces)]);
                break;
            case 1:
                if (at < edited.size()) {
                    edited.erase(at, 1 + random() % 3);
                }
                break;
            case 2:
                edited.insert(at, random() % 2 == 0 ? "  " : "\t");
                break;
            case 3:
                edited.insert(at, random() % 2 == 0 ? "\n" : "\r\n");
                break;
            case 4:
                if (at < edited.size() && (edited[at] == ' ' || edited[at] == '\t')) {
                    edited.erase(at, 1);
                } else {
                    edited.insert(at, " ");
                }
                break;
            default:
                if (at < edited.size() && edited[at] == '\n') {
                    edited.replace(at, 1, random() % 2 == 0 ? "\r\n" : "\r");
                } else if (at < edited.size() && edited[at] == '\r') {
                    // Before a line feed this keeps the line end; a carriage return standing alone
                    // was the line end itself, so the two lines join.
                    edited.erase(at, 1);
                }
                break;
        }
    }
    return edited;
}
