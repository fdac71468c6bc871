#include "settings/config.h"

#include "settings/styles.h"

namespace {
// An array, because a string literal cannot initialise the plain char* of pConfig.
char defaultConfigName[] = "KemptCPP.Cfg";

void SetSharedDefaults(Config& config) {
    config.functionSpacing = 2;
    config.indentSpacing = 4;
    config.useTabs = False;
    config.commentsWithCode = 50;
    config.commentsWithNoCode = 0;
    config.quotesToOctal = False;
    config.braceOnNewLine = True;
    config.programOutput = True;
    config.queueBuffer = 10;
    SetLayoutDefaults(config);
}
}  // namespace

char* const pDefaultConfigName = defaultConfigName;
char* pConfig = defaultConfigName;

void SetCommandLineDefaults(Config& config) {
    SetSharedDefaults(config);
    config.stripNonAscii = 0;
}

void SetConfigFileDefaults(Config& config) {
    // The character filter stays off unless the file switches it on: on by
    // default, it would delete the bytes of UTF-8 text outside quotes from a
    // file whose configuration only meant to set the layout.
    SetSharedDefaults(config);
    config.stripNonAscii = 0;
}
