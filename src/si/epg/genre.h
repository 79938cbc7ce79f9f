#pragma once

#include <span>

#include "framework/language.h"
#include "si/sidecoder/dvb_descriptors.h"

namespace zvmp::si {

/// A line "level 1(level 2)" for each entry: by ARIB STD-B10 in Japanese, else by EN 300 468 in English.
LangString GenreText(std::span<const dvb::Content> contents, const LanguageCode& language);

}  // namespace zvmp::si
