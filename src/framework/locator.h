// Tune locators and service locator texts, to and from each other.
#pragma once

#include <string>
#include <string_view>

#include "zvmp/locator.h"

namespace zvmp {

/// The path of a locator text: "474000KHz/8000KHz/", "CH27/", a quoted name or a platform id; empty for other
/// kinds. At most `kMaxPath` - 1 characters.
std::u16string FormatLocatorPath(const TuneLocator& locator);

/// What is none of those forms becomes a locator of kind `kText`, up to its first white space.
TuneLocator ParseLocatorPath(std::u16string_view path);

/// Whether both name one place. Letter case and the trailing value do not count.
bool LocatorPathEquals(const TuneLocator& a, const TuneLocator& b);

bool IsLocatorValid(const TuneLocator& locator);

/// "scheme://path?", escaped; the caller appends a query. Cut, between escapes, to fit `kMaxLocatorText`.
std::u16string BuildLocator(std::u16string_view scheme, std::u16string_view path);

struct LocatorParts {
  std::u16string scheme;
  std::u16string path;
  std::u16string query;
};

/// Unescapes the text and splits it. What the text does not reach is empty, and what is too long is cut.
LocatorParts ParseLocator(std::u16string_view text);

}  // namespace zvmp
