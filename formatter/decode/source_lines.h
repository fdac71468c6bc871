// The lines of a source file as the compiler reads them: the line reader's
// lines, each cut again at every carriage return that no line feed follows.
// Both compilers take such a lone carriage return for a line end, so a
// layout that kept it inside a line could move code into a comment or out of
// one. Nothing after the last line end is a line. The first lines can be read
// ahead (lookAhead) and looked at before they are handed out in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class SourceLines {
  public:
    // Reads from pInFile, which stays the caller's.
    explicit SourceLines(std::FILE* pInFile);
    // Releases what is left of a line read and not handed out.
    ~SourceLines();
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    // Hands out the next line: 0 with pLine set to a new text made with
    // new (std::nothrow) char[], owned by the caller, and length to its
    // length; 1 when the input holds no more lines (an empty input holds
    // none); -1 when memory ran out. pLine is null whenever the result is
    // not 0. A line is what ReadLine returns (a carriage return right before
    // the line feed is kept, as it reads), except that a carriage return
    // followed by anything but a line feed, or by the end of the input, ends
    // the line and is not part of it. The empty text after the final line
    // end, or after a final lone carriage return, is no line.
    std::int16_t next(char*& pLine, std::size_t& length);

    // Reads lines ahead and holds them, until the lines held reach
    // windowBytes (each counted with its line end; the line that reaches it is
    // held whole) or the input ends; next hands them out first, each as it
    // would have, then goes on reading. Only before the first next or
    // lookAhead; a second call holds nothing more. Returns 0, or -1 when
    // memory ran out (the lines read are held still and released with the
    // object).
    std::int16_t lookAhead(std::size_t windowBytes);

    // True once lookAhead has read the window.
    bool lookedAhead() const { return lookAheadDone; }

    // The lines held and not yet handed out: from index 0 (the first line
    // not handed out) to heldCount() - 1. The text stays the object's.
    std::size_t heldCount() const { return heldLines - nextHeld; }
    const char* heldLine(std::size_t index, std::size_t& length) const {
        length = pHeldLengths[nextHeld + index];
        return ppHeld[nextHeld + index];
    }

  private:
    // next, from the input alone.
    std::int16_t read(char*& pLine, std::size_t& length);
    // Releases the lines held and the arrays that hold them.
    void releaseHeld();

    std::FILE* pInFile;
    char* pRead = nullptr;       // the reader's line, while pieces of it are left
    std::size_t readLength = 0;  // its length
    std::size_t readStart = 0;   // where the part not yet handed out begins
    std::int16_t readEnded = 0;  // the reader's end-of-file flag
    bool finished = false;       // every line has been handed out
    // The lines read ahead: texts and lengths, heldLines of them, nextHeld
    // handed out already; room for heldRoom.
    char** ppHeld = nullptr;
    std::size_t* pHeldLengths = nullptr;
    std::size_t heldLines = 0;
    std::size_t nextHeld = 0;
    std::size_t heldRoom = 0;
    bool lookAheadDone = false;
    bool started = false;  // next has been called
};
