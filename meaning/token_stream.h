// TokenStream: the preprocessing tokens of one text, read one at a time
// straight from its bytes, as the first three translation phases of a C++
// compiler see them. Nothing is copied and nothing is kept: a token is told
// by where it stands in the text, a splice is stepped over where it is met,
// and the text is read once from its start to its end, so comparing two
// texts this way (meaning/meaning_check.h) takes the same small memory
// whatever their size.
//
// The reading rules:
// - a line end is a line feed, a carriage return before one, or a carriage
//   return that no line feed follows, as both compilers read it;
// - a backslash right before a line end is deleted with it (line splice),
//   except inside raw string literals, whose text counts as written;
// - comments become whitespace, so code glued into a comment or swallowed by
//   one shows up as missing tokens;
// - whitespace only separates tokens ("a b" is not "ab", "+ +" is not "++"),
//   except that in "#define NAME(" a "(" with no space before it opens a
//   parameter list, which makes a function-like macro (MacroParams);
// - line ends count only where they end a preprocessing directive.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TokenKind : std::uint8_t {
    Identifier,
    Number,
    CharLiteral,    // with its prefix and any suffix: u8'a', L'\'', 'x'_c
    StringLiteral,  // with its prefix and any suffix, raw strings included
    HeaderName,     // <...> after #include, #include_next, #import, __has_include(
    Punctuator,     // longest match, digraphs included
    MacroParams,    // the "(" right after the name in "#define NAME(", no space before it
    Other,          // a byte that starts no other token: a lone quote, @, a stray backslash
    DirectiveEnd,   // the line end that ends a preprocessing directive
};

// Where a token stands in its text, as byte offsets. Its spelling is read
// from three spans in turn: begin to rawBegin and rawEnd to end with splices
// removed, rawBegin to rawEnd with each line end made one line feed and
// splices kept (the body of a raw string literal, from its opening quote).
// Only a raw string literal has rawBegin < rawEnd; every other token has both
// at end. A DirectiveEnd has no spelling: begin is its line end, or the
// length of the text for a directive that the text's end ends.
struct StreamToken {
    TokenKind kind = TokenKind::Other;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t rawBegin = 0;
    std::size_t rawEnd = 0;
};

// What the stream stands at after advance().
enum class StreamPlace : std::uint8_t {
    LineStart,     // the start of a line, no directive open (only when asked to stop there)
    Token,         // a token, which read() takes
    DirectiveEnd,  // the end of a directive, which read() takes
    End,           // the end of the text
};

class TokenStream {
  public:
    // Reads the length bytes at pText (no terminating NUL needed), which must
    // stay as they are while the stream reads them.
    TokenStream(const char* pText, std::size_t length);

    // Moves over blanks, comments, splices and line ends up to the next
    // token or directive end, or the end of the text. With
    // stopAtLineStart, it stops at the start of each line that begins with
    // no directive open (the start of the text is one), before its blanks:
    // what the stream reads from there does not depend on anything before
    // it. Calling it again without read() stays where it stopped, except
    // that a stop at a line start is passed when stopAtLineStart is false.
    StreamPlace advance(bool stopAtLineStart);

    // Takes the token or directive end advance() stopped at. Only after
    // advance() returned Token or DirectiveEnd.
    void read(StreamToken& token);

    // advance(false), then read(); false at the end of the text.
    bool next(StreamToken& token);

    // Where the stream stands: the offset of the next byte it reads.
    std::size_t position() const { return static_cast<std::size_t>(pAt - pBegin); }

    // Goes on at the start of the line at offset lineStart, as if it had
    // read the text up to there: for a caller that has found the line the
    // stream stopped at (advance(true) returned LineStart) to hold the same
    // tokens as a line of another text, and stepped over both. lineStart
    // must follow the line end that ends the line stopped at.
    void skipLineTo(std::size_t lineStart);

  private:
    const unsigned char* settled(const unsigned char* pByte) const;
    const unsigned char* blockCommentEnd(const unsigned char* pByte) const;
    const unsigned char* lineCommentEnd(const unsigned char* pByte) const;
    const unsigned char* identifierEnd(const unsigned char* pByte) const;
    const unsigned char* numberEnd(const unsigned char* pByte) const;
    const unsigned char* quotedEnd(const unsigned char* pQuote) const;
    const unsigned char* headerNameEnd(const unsigned char* pOpen) const;
    const unsigned char* ucnEnd(const unsigned char* pByte) const;
    const unsigned char* punctuatorEnd(const unsigned char* pByte) const;
    bool rawString(const unsigned char* pQuote, StreamToken& token);
    bool wantsHeaderName() const;
    void lexToken(StreamToken& token);
    void noteToken(StreamToken& token);

    const unsigned char* const pBegin;
    const unsigned char* const pEnd;
    const unsigned char* pAt;  // the next byte to read
    StreamPlace place = StreamPlace::End;
    bool placeFound = false;   // advance() has found place, read() not yet taken it
    bool lineBegins = true;    // pAt is the start of a line, nothing read on it yet
    bool atLineStart = true;   // no token since the last line end outside comments
    bool spaceBefore = false;  // blanks or a comment since the last token
    bool inDirective = false;
    std::size_t directiveEnd = 0;  // begin of the DirectiveEnd found
    // Within a directive: its tokens so far (the "#" included), what its
    // second token was, and whether the last two tokens were
    // "__has_include" (or "__has_include_next") and "(".
    std::uint32_t directiveTokens = 0;
    std::uint8_t directiveWord = 0;
    bool lastWasOpenParen = false;
    bool lastWasHasInclude = false;
    bool beforeLastWasHasInclude = false;
};
