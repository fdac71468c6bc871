#include "formatter/tree/git_diff.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

bool StartsWith(const char* pText, std::size_t length, const char* pStart) {
    const std::size_t startLength = std::strlen(pStart);
    return length >= startLength && std::memcmp(pText, pStart, startLength) == 0;
}

// Reads the decimal number at pText (before pEnd); false without a digit.
// Numbers too large for a line number stop growing at a bound past it.
bool ReadNumber(const char*& pText, const char* pEnd, std::uint64_t& value) {
    value = 0;
    const char* pStart = pText;
    for (; pText < pEnd && *pText >= '0' && *pText <= '9'; ++pText) {
        if (value < (std::uint64_t{1} << 40)) {
            value = value * 10 + static_cast<std::uint64_t>(*pText - '0');
        }
    }
    return pText != pStart;
}

// "N" or "N,M" at pText; M is 1 when it is left out, as git leaves it out.
bool ReadSpan(const char*& pText, const char* pEnd, std::uint64_t& start, std::uint64_t& count) {
    if (!ReadNumber(pText, pEnd, start)) {
        return false;
    }
    count = 1;
    if (pText < pEnd && *pText == ',') {
        ++pText;
        return ReadNumber(pText, pEnd, count);
    }
    return true;
}

std::uint32_t LineNumber(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

long UnquoteGitName(char* pName, std::size_t length) {
    if (length < 2 || pName[0] != '"') {
        return -1;
    }
    std::size_t from = 1;
    std::size_t to = 0;
    for (;;) {
        if (from >= length) {
            return -1;  // no closing quote
        }
        char byte = pName[from++];
        if (byte == '"') {
            break;
        }
        if (byte == '\\') {
            if (from >= length) {
                return -1;
            }
            const char escape = pName[from++];
            switch (escape) {
                case 'a':
                    byte = '\a';
                    break;
                case 'b':
                    byte = '\b';
                    break;
                case 't':
                    byte = '\t';
                    break;
                case 'n':
                    byte = '\n';
                    break;
                case 'v':
                    byte = '\v';
                    break;
                case 'f':
                    byte = '\f';
                    break;
                case 'r':
                    byte = '\r';
                    break;
                case '"':
                    byte = '"';
                    break;
                case '\\':
                    byte = '\\';
                    break;
                default: {
                    // Three octal digits, the first at most 3.
                    if (escape < '0' || escape > '3' || from + 2 > length) {
                        return -1;
                    }
                    unsigned value = static_cast<unsigned>(escape - '0');
                    for (int digit = 0; digit < 2; ++digit) {
                        const char next = pName[from++];
                        if (next < '0' || next > '7') {
                            return -1;
                        }
                        value = value * 8 + static_cast<unsigned>(next - '0');
                    }
                    byte = static_cast<char>(value);
                    break;
                }
            }
        }
        pName[to++] = byte;
    }
    // After the closing quote git writes nothing, or the tab that ends a name
    // holding a blank.
    if (from < length && pName[from] != '\t') {
        return -1;
    }
    return static_cast<long>(to);
}

bool DiffRangeReader::take(const char* pBytes, std::size_t length) {
    while (length > 0) {
        const char* pEnd = static_cast<const char*>(std::memchr(pBytes, '\n', length));
        const std::size_t part = pEnd != nullptr ? static_cast<std::size_t>(pEnd - pBytes) : length;
        const std::size_t room = kMostLine - length_;
        const std::size_t kept = part < room ? part : room;
        std::memcpy(line_ + length_, pBytes, kept);
        length_ += kept;
        longLine_ = longLine_ || kept < part;
        lineStarted_ = lineStarted_ || part > 0;
        if (pEnd == nullptr) {
            return true;
        }
        const bool read = line();
        length_ = 0;
        longLine_ = false;
        lineStarted_ = false;
        if (!read) {
            return false;
        }
        pBytes = pEnd + 1;
        length -= part + 1;
    }
    return true;
}

bool DiffRangeReader::finish() {
    bool read = true;
    if (lineStarted_) {
        read = line();
    }
    length_ = 0;
    longLine_ = false;
    lineStarted_ = false;
    pFile_ = nullptr;
    newFile_ = false;
    removedLeft_ = 0;
    addedLeft_ = 0;
    return read;
}

bool DiffRangeReader::line() {
    const char first = length_ > 0 ? line_[0] : '\0';
    if (removedLeft_ > 0 || addedLeft_ > 0) {
        if (first == '-' && removedLeft_ > 0) {
            --removedLeft_;
            return true;
        }
        if (first == '+' && addedLeft_ > 0) {
            --addedLeft_;
            return true;
        }
        if (first == '\\') {
            return true;  // "\ No newline at end of file"
        }
        // Not a line of the hunk, which git's counts said was still open:
        // the hunk ends here and the line is read as what it is.
        removedLeft_ = 0;
        addedLeft_ = 0;
    }
    if (StartsWith(line_, length_, "diff --git ")) {
        pFile_ = nullptr;
        newFile_ = false;
    } else if (StartsWith(line_, length_, "new file mode ")) {
        newFile_ = true;
    } else if (StartsWith(line_, length_, "+++ ")) {
        fileName();
    } else if (StartsWith(line_, length_, "@@ -")) {
        return hunkHeader();
    }
    return true;
}

void DiffRangeReader::fileName() {
    pFile_ = nullptr;
    if (longLine_) {
        return;  // no name git writes
    }
    char* pName = line_ + 4;
    std::size_t length = length_ - 4;
    if (length > 0 && pName[0] == '"') {
        const long unquoted = UnquoteGitName(pName, length);
        if (unquoted < 0) {
            return;
        }
        length = static_cast<std::size_t>(unquoted);
    } else {
        // An unquoted name holds no tab: git quotes one. After a name that
        // holds a blank it writes a tab.
        const char* pTab = static_cast<const char*>(std::memchr(pName, '\t', length));
        if (pTab != nullptr) {
            length = static_cast<std::size_t>(pTab - pName);
        }
    }
    // "/dev/null" names no file: the file was removed.
    if (length < 3 || pName[0] != 'b' || pName[1] != '/') {
        return;
    }
    pFile_ = files_.find(pName + 2, length - 2);
    if (pFile_ != nullptr) {
        pFile_->ranges.clear();
        pFile_->change = newFile_ ? GitChange::WholeFile : GitChange::Unchanged;
    }
}

bool DiffRangeReader::hunkHeader() {
    const char* pText = line_ + 4;
    const char* const pEnd = line_ + length_;
    std::uint64_t oldStart = 0;
    std::uint64_t oldCount = 0;
    std::uint64_t newStart = 0;
    std::uint64_t newCount = 0;
    if (!ReadSpan(pText, pEnd, oldStart, oldCount) || pEnd - pText < 2 || pText[0] != ' ' ||
        pText[1] != '+') {
        return true;
    }
    pText += 2;
    if (!ReadSpan(pText, pEnd, newStart, newCount) || pEnd - pText < 3 ||
        std::memcmp(pText, " @@", 3) != 0) {
        return true;
    }
    removedLeft_ = oldCount;
    addedLeft_ = newCount;
    if (pFile_ == nullptr || pFile_->change == GitChange::WholeFile) {
        return true;
    }
    // A removal alone changes no line, but the line that now follows the
    // removed ones may be laid out otherwise (a brace or a keyword line
    // gone): that line is taken.
    const std::uint64_t first = newCount == 0 ? newStart + 1 : newStart;
    const std::uint64_t last = newCount == 0 ? newStart + 1 : newStart + newCount - 1;
    if (first == 0) {
        return true;
    }
    if (!pFile_->ranges.add(LineNumber(first), LineNumber(last))) {
        return false;
    }
    pFile_->change = GitChange::Lines;
    return true;
}
