// WriteAll: a block of bytes written to a file descriptor whole, however many
// write calls that takes, for the files replaced in place and the scratch
// files that hold large texts.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes count bytes from pBytes to descriptor, going on after a short write
// or an interrupted call. True when every byte was written; false on any
// other failure (errno tells), with an unknown part of the block written.
inline bool WriteAll(int descriptor, const char* pBytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, pBytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        pBytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}
