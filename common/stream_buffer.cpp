/*
 * Hands a stream's locking to its caller through glibc's __fsetlocking; the portable build
 * compiles to an empty body.
 */
#include "common/stream_buffer.h"

#if KEMPT_STREAM_BUFFER_REACHABLE
#include <stdio_ext.h>
#endif

namespace stream_buffer {

void TakeOverLocking(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    if (pFile != nullptr) {
        __fsetlocking(pFile, FSETLOCKING_BYCALLER);
    }
#else
    (void)pFile;
#endif
}

}  // namespace stream_buffer
