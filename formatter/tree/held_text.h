// HeldText: a text a run in place works on (a file as read, or its
// formatted text), held in memory up to a bound and beyond it in an unnamed
// scratch file, so that a job's memory does not grow with the files it
// formats. Once complete, the text is seen whole: in memory, or mapped from
// the scratch file, whose pages are let go again behind whoever reads it
// from start to end. A scratch file is made with tmpfile() (in the folder
// for temporary files), removed by the system when it is closed, and never
// seen by name; it cannot be changed by anyone else while it is mapped.
#pragma once

#include <cstddef>
#include <cstdio>

class HeldText {
  public:
    // At most memoryBound bytes are held in memory; a longer text goes to a
    // scratch file as a whole. 0: straight to a scratch file.
    // expectedSize, when known, sizes the first memory taken.
    explicit HeldText(std::size_t memoryBound, std::size_t expectedSize = 0);
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;
    // Closes the scratch file, if any, and lets go of the text and of any
    // stream opened on it that is still open.
    ~HeldText();

    // Reads the open file descriptor to its end and appends what it holds;
    // sizeGuess (the size the file had when it was looked at) sizes the
    // memory held. False when a read failed (errno tells why), memory ran
    // out (ENOMEM) or the scratch file could not be made or written (errno).
    bool readFrom(int descriptor, std::size_t sizeGuess);

    // Appends count bytes, before finish(). False when memory ran out
    // (ENOMEM) or the scratch file could not be made or written (errno).
    bool append(const char* pBytes, std::size_t count) { return keep(pBytes, count); }

    // A stream that appends what is written to it, for the formatter; null
    // when none can be had (no memory, or no scratch file). Owned by this
    // object until closeWriter(), which must come before finish().
    std::FILE* openWriter();

    // Closes the stream of openWriter(), writing what it still holds. False
    // when anything written to it could not be kept (errno tells why).
    bool closeWriter();

    // Ends the writing and makes the whole text readable at bytes(). False
    // when the scratch file could not be mapped (errno tells why).
    bool finish();

    // The text after finish(): length() bytes at bytes(), not ending in a
    // NUL, valid while this object lives.
    const char* bytes() const { return pText; }
    std::size_t length() const { return used; }

    // True when the text is in a scratch file rather than in memory.
    bool spilled() const { return scratchFile != nullptr; }

    // A stream that reads the text from its start, after finish(); null when
    // none can be had. The caller closes it, before this object goes.
    std::FILE* openReader();

    // The text's bytes before offset will not be read again soon: the pages
    // of a mapped text that hold them are let go (they are read from the
    // scratch file again when needed). Nothing for a text in memory.
    void passed(std::size_t offset);

    // passed() for a HeldText at pContext, in the form MeaningText takes.
    static void Passed(void* pContext, std::size_t offset);

  private:
    friend struct HeldTextWriter;
    bool spill();
    bool keep(const char* pBytes, std::size_t count);
    bool grow(std::size_t needed);

    std::size_t bound;
    std::size_t firstSize;
    char* pMemory = nullptr;  // new[]: the text while it is held in memory
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::FILE* scratchFile = nullptr;  // the scratch file, once the text spills
    int scratchDescriptor = -1;
    std::FILE* pWriter = nullptr;
    const char* pText = nullptr;  // the whole text after finish()
    void* pMapped = nullptr;      // the mapping of the scratch file, or null
    std::size_t letGo = 0;        // bytes of the mapping let go so far
    bool failed = false;          // a write to the stream was lost
    int failure = 0;              // its errno
    char* pReadBuffer = nullptr;  // new[]: the buffer of the stream reading a scratch file
    char emptyByte = '\0';        // where an empty text is
};
