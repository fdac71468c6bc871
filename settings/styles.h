// Named styles: each is a table of settings applied where it is named, so a
// project file can start from a style and override single fields after it.
#pragma once

#include <cstdint>

#include "settings/config.h"

// Config::style values, in the order of the style table.
enum StyleIndex : std::int16_t {
    kStyleClassic = 0,
    kStyleGoogle,
    kStyleLlvm,
    kStyleAttach,
    // Read from each file (formatter/infer/style_reader.h), on top of the
    // attach style's settings, which are what a file without evidence gets.
    kStyleAuto,
};

// The settings -st auto reads from a file, as bits of Config::autoKept: a
// bit set there is a setting a directive gave after the style, which the
// file does not change.
enum AutoField : std::uint16_t {
    kAutoIndent = 1 << 0,           // -i
    kAutoTabs = 1 << 1,             // -t
    kAutoBraces = 1 << 2,           // -bcl, -bnl
    kAutoFunctionBraces = 1 << 3,   // -fb
    kAutoCaseLabels = 1 << 4,       // -ncl
    kAutoNamespaces = 1 << 5,       // -nn
    kAutoAccessLabels = 1 << 6,     // -as
    kAutoDirectives = 1 << 7,       // -p0
    kAutoGotoLabels = 1 << 8,       // -gl
    kAutoFunctionSpacing = 1 << 9,  // -f
};

// Sets the layout fields beyond the classic layout to their defaults (both sets
// of defaults share them): every one off, so the layout is the classic one.
void SetLayoutDefaults(Config& config);

// Applies the style named pName (any case, compared whole) to config: sets
// exactly the fields that style lists, records it in config.style, clears
// config.autoKept, and switches the character filter off ("auto" sets those
// of attach, and each file's own reading replaces them when it is formatted). Returns false, with
// config unchanged, when no style has that name.
bool ApplyStyle(const char* pName, Config& config);

// The name of a style as written in its table ("google"), or null for a value
// that is no style.
const char* StyleName(std::int16_t style);
