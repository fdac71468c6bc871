#include "formatter/model/message_sink.h"

namespace {
// Each job's thread gathers its own file's messages.
thread_local std::FILE* pThreadSink = nullptr;
}  // namespace

std::FILE* MessageSink() {
    return pThreadSink != nullptr ? pThreadSink : stdout;
}

void SetMessageSink(std::FILE* pSink) {
    pThreadSink = pSink;
}
