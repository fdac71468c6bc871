#include "tests/reference_decoder.h"

#include <cstddef>

#include "formatter/model/line_items.h"
#include "tests/test_support.h"

namespace {

struct ReferencePiece {
    DataTypes kind;
    bool attrib;
    std::string text;
    bool opaque = false;
};

bool IsBlankByte(char value) {
    return static_cast<unsigned char>(value) - 1u < 0x20u;
}

bool HasCode(const std::string& text) {
    for (unsigned char value : text) {
        if (value > 0x20) {
            return true;
        }
    }
    return false;
}

std::string TrimmedText(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlankByte(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && IsBlankByte(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Comments, and string and character literals with escapes; no raw strings
// or numbers, which the random lines do not hold.
// openComment receives where the block comment the line leaves open begins,
// or npos, lineComment where the line comment begins, or npos, and
// inBlockComment whether the line ends inside a block comment. The bytes of a
// comment behind its "/*" or "//" count as quoted too: a mark there stays in
// the comment whatever the plain test says.
std::vector<bool> ReferenceLiterals(const std::string& line, bool& inBlockComment,
                                    std::size_t& openComment, std::size_t& lineComment) {
    std::vector<bool> inLiteral(line.size(), false);
    openComment = std::string::npos;
    lineComment = std::string::npos;
    std::size_t at = 0;
    while (at < line.size()) {
        if (inBlockComment) {
            std::size_t closer = line.find("*/", at);
            std::size_t after = closer == std::string::npos ? line.size() : closer + 2;
            for (std::size_t index = at; index < after; ++index) {
                inLiteral[index] = true;
            }
            if (closer == std::string::npos) {
                break;
            }
            at = after;
            inBlockComment = false;
            openComment = std::string::npos;
        } else if (line.compare(at, 2, "/*") == 0) {
            inBlockComment = true;
            openComment = at;
            at += 2;
        } else if (line.compare(at, 2, "//") == 0) {
            lineComment = at;
            for (std::size_t index = at + 2; index < line.size(); ++index) {
                inLiteral[index] = true;
            }
            break;
        } else if (line[at] == '"' || line[at] == '\'') {
            std::size_t close = at + 1;
            while (close < line.size() && line[close] != line[at]) {
                close += line[close] == '\\' ? 2 : 1;
            }
            if (close < line.size()) {
                for (std::size_t index = at; index <= close; ++index) {
                    inLiteral[index] = true;
                }
                at = close + 1;
            } else {
                ++at;
            }
        } else {
            ++at;
        }
    }
    return inLiteral;
}

// The text still to decode, each byte with its place in the line.
struct ReferenceText {
    std::string text;
    std::vector<std::size_t> origin;

    void erase(std::size_t from, std::size_t count = std::string::npos) {
        count = std::min(count, text.size() - from);
        text.erase(from, count);
        origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(from),
                     origin.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
    void trim() {
        std::size_t last = text.size();
        while (last > 0 && IsBlankByte(text[last - 1])) {
            --last;
        }
        erase(last);
        std::size_t first = 0;
        while (first < text.size() && IsBlankByte(text[first])) {
            ++first;
        }
        erase(0, first);
    }
};

bool ReferenceQuoted(const ReferenceText& rest, const std::vector<bool>& inLiteral,
                     std::size_t left, std::size_t right) {
    if (inLiteral[rest.origin[left]] || inLiteral[rest.origin[right]]) {
        return true;
    }
    const std::string& text = rest.text;
    std::size_t before = left + 1;
    while (before > 0 && text[before - 1] != '"' && text[before - 1] != '\'') {
        --before;
    }
    std::size_t after = right;
    while (after < text.size() && text[after] != '"' && text[after] != '\'') {
        ++after;
    }
    return before > 0 && after < text.size() && text[before - 1] == text[after];
}

// Whether two bytes joined where a comment stood could read as one token:
// words and numbers, literal prefixes and suffixes, a number's point and the
// sign of its exponent, runs of operator characters.
bool ReferenceMayGlue(char beforeLeft, char left, char right) {
    auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    auto quote = [](char c) { return c == '"' || c == '\''; };
    auto op = [](char c) {
        return c != 0 && std::string("+-*/%<>=!&|^:.#").find(c) != std::string::npos;
    };
    auto exponent = [](char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; };
    auto sign = [](char c) { return c == '+' || c == '-'; };
    return (word(left) && (word(right) || quote(right) || right == '.')) ||
           (quote(left) && word(right)) || (left == '.' && word(right)) ||
           (exponent(left) && sign(right)) ||
           (sign(left) && exponent(beforeLeft) && (word(right) || right == '.')) ||
           (op(left) && op(right));
}

}  // namespace

std::string ReferenceDecode(const std::vector<std::string>& lines) {
    std::string out;
    bool inBlockComment = false;
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        if (lineIndex > 0) {
            out += "--\n";
        }
        std::size_t openComment = std::string::npos;
        std::size_t lineComment = std::string::npos;
        bool endsInComment = inBlockComment;
        const std::vector<bool> inLiteral =
            ReferenceLiterals(lines[lineIndex], endsInComment, openComment, lineComment);
        std::vector<ReferencePiece> pieces;
        ReferenceText rest{lines[lineIndex], {}};
        for (std::size_t index = 0; index < rest.text.size(); ++index) {
            rest.origin.push_back(index);
        }
        std::string& text = rest.text;
        rest.trim();
        bool done = false;
        if (inBlockComment) {
            std::size_t closer = text.find("*/");
            if (closer == std::string::npos) {
                pieces.push_back({CComment, false, text});
                done = true;
            } else {
                pieces.push_back({CComment, false, text.substr(0, closer + 2)});
                rest.erase(0, closer + 2);
                inBlockComment = false;
            }
        }
        auto quoted = [&rest, &inLiteral](std::size_t left, std::size_t right) {
            return ReferenceQuoted(rest, inLiteral, left, right);
        };
        // Where the opener of the comment the line leaves open stands in the
        // text still to decode, or npos once it has been cut off.
        auto openerAt = [&rest, &openComment]() {
            for (std::size_t at = 0; openComment != std::string::npos && at < rest.text.size();
                 ++at) {
                if (rest.origin[at] == openComment) {
                    return at;
                }
            }
            return std::string::npos;
        };
        while (!done) {
            rest.trim();
            // Once the comment the line leaves open is cut off (inBlockComment
            // is then set), or while the quote test keeps its opener in the
            // code, no comment is cut.
            std::size_t keptOpener = openerAt();
            bool keepComments = inBlockComment || (keptOpener != std::string::npos &&
                                                   quoted(keptOpener, keptOpener + 1));
            std::size_t opener = keepComments ? std::string::npos : text.find("/*");
            if (opener != std::string::npos && !quoted(opener, opener + 1) &&
                !(text.find("//") < opener)) {
                std::size_t closer = text.find("*/", opener + 2);
                // A cut that would let the quote test call the open comment's
                // opener quoted cuts nothing, and the open comment stays too.
                if (closer != std::string::npos && keptOpener != std::string::npos &&
                    keptOpener > closer) {
                    ReferenceText cut = rest;
                    cut.erase(opener, closer + 2 - opener);
                    std::size_t shifted = keptOpener - (closer + 2 - opener);
                    if (ReferenceQuoted(cut, inLiteral, shifted, shifted + 1)) {
                        keepComments = true;
                        closer = std::string::npos;
                        opener = std::string::npos;
                    }
                }
                if (opener != std::string::npos && closer != std::string::npos) {
                    std::string comment = text.substr(opener, closer + 2 - opener);
                    std::size_t commentOrigin = rest.origin[opener];
                    rest.erase(opener, closer + 2 - opener);
                    pieces.push_back({CComment, HasCode(text), comment});
                    if (opener > 0 && opener < text.size() &&
                        ReferenceMayGlue(opener > 1 ? text[opener - 2] : ' ', text[opener - 1],
                                         text[opener])) {
                        text.insert(opener, 1, ' ');
                        rest.origin.insert(
                            rest.origin.begin() + static_cast<std::ptrdiff_t>(opener),
                            commentOrigin);
                    }
                } else if (opener != std::string::npos) {
                    inBlockComment = true;
                    std::string comment = text.substr(opener);
                    rest.erase(opener);
                    pieces.push_back({CComment, HasCode(text), TrimmedText(comment)});
                }
            }
            // A comment the line leaves open that the first-opener rule missed,
            // cut in the pass that has no brace left ahead of it.
            std::size_t at = keepComments ? std::string::npos : openerAt();
            bool braceAhead = false;
            for (std::size_t index = 0; at != std::string::npos && index < at; ++index) {
                if ((text[index] == '{' || text[index] == '}') && !quoted(index, index)) {
                    braceAhead = true;
                }
            }
            if (at != std::string::npos && !braceAhead && !quoted(at, at + 1) && !inBlockComment) {
                std::string comment = text.substr(at);
                rest.erase(at);
                inBlockComment = true;
                openComment = std::string::npos;
                pieces.push_back({CComment, HasCode(text), TrimmedText(comment)});
            }
            rest.trim();
            std::size_t slashes = text.find("//");
            // A "//" that is no line comment to the compiler stays in the code.
            if (slashes != std::string::npos && !quoted(slashes, slashes + 1) &&
                rest.origin[slashes] == lineComment) {
                std::string comment = text.substr(slashes);
                rest.erase(slashes);
                pieces.push_back({CppComment, HasCode(text), TrimmedText(comment)});
            }
            rest.trim();
            auto firstUnquoted = [&text, &quoted](char brace, std::size_t from) {
                for (std::size_t at = text.find(brace, from); at != std::string::npos;
                     at = text.find(brace, at + 1)) {
                    if (!quoted(at, at)) {
                        return at;
                    }
                }
                return std::string::npos;
            };
            std::size_t opening = firstUnquoted('{', 0);
            std::size_t closing = firstUnquoted('}', 0);
            if (opening != std::string::npos && closing != std::string::npos && opening < closing &&
                firstUnquoted('{', opening + 1) > closing && pieces.empty()) {
                std::size_t blockEnd = closing + 1;
                if (blockEnd < text.size() && text[blockEnd] == ';') {
                    ++blockEnd;
                }
                pieces.push_back({Code, false, TrimmedText(text.substr(0, blockEnd))});
                rest.erase(0, blockEnd);
                continue;
            }
            std::size_t brace = std::min(opening, closing);
            if (brace == std::string::npos) {
                if (text.empty() && pieces.empty()) {
                    pieces.push_back({BlankLine, false, ""});
                } else if (HasCode(text)) {
                    // Code that keeps the opener of the comment left open is opaque.
                    pieces.push_back(
                        {Code, false, TrimmedText(text), openerAt() != std::string::npos});
                }
                break;
            }
            if (HasCode(text.substr(0, brace))) {
                pieces.push_back({Code, false, TrimmedText(text.substr(0, brace))});
            }
            rest.erase(0, brace);
            if (text[0] == '{') {
                pieces.push_back({OBrace, false, "{"});
                rest.erase(0, 1);
            } else if (text.size() > 1 && text[1] == ';') {
                pieces.push_back({CBrace, false, "};"});
                rest.erase(0, 2);
            } else {
                pieces.push_back({CBrace, false, "}"});
                rest.erase(0, 1);
            }
            if (!HasCode(text)) {
                break;
            }
        }
        for (const ReferencePiece& piece : pieces) {
            out += std::string(KindName(piece.kind)) + (piece.attrib ? " attrib" : "") +
                   (piece.opaque ? " opaque" : "") + " «" + piece.text + "»\n";
        }
        // A comment the line leaves open counts, wherever its opener stays.
        inBlockComment = endsInComment;
        if (inBlockComment) {
            out += "= in comment\n";
        }
    }
    return out;
}

std::string ReferenceTrimmed(const std::string& text) {
    return TrimmedText(text);
}
