// Named styles: each is a table of settings applied where it is named, so a
// project file can start from a style and override single fields after it.
#pragma once

#include <cstdint>

#include "settings/config.h"

// Config::style values, in the order of the style table.
enum StyleIndex : std::int16_t { kStyleClassic = 0, kStyleGoogle, kStyleLlvm, kStyleAttach };

// Sets the layout fields beyond the classic layout to their defaults (both sets
// of defaults share them): every one off, so the layout is the classic one.
void SetLayoutDefaults(Config& config);

// Applies the style named pName (any case, compared whole) to config: sets
// exactly the fields that style lists, records it in config.style, and switches
// the character filter off. Returns false, with config unchanged, when no style
// has that name.
bool ApplyStyle(const char* pName, Config& config);

// The name of a style as written in its table ("google"), or null for a value
// that is no style.
const char* StyleName(std::int16_t style);
