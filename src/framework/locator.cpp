/*
 * Writes tune locators as paths and reads them back, and joins or splits the full text around a
 * path. ParseLocator unescapes and splits a text; the path it yields is in the form that
 * ParseLocatorPath takes, which tries each known form in turn and falls back to plain text. A
 * plain text locator formats to an empty path.
 */
#include "framework/locator.h"

#include <optional>

#include "framework/url.h"
#include "platform/format.h"
#include "platform/text.h"

namespace zvmp {
namespace {

constexpr std::u16string_view kSchemeEnd = u"://";
constexpr std::u16string_view kPlatformKey = u"PLATFORMID=";

/// Takes everything before `end`, or all that there is, off the front.
std::u16string_view TakeUntil(std::u16string_view& text, char16_t end) {
  // Without `end` in the text, find gives npos and substr takes everything. The end character
  // itself stays in `text`, for the caller to test or skip.
  const std::u16string_view taken = text.substr(0, text.find(end));
  text.remove_prefix(taken.size());
  return taken;
}

// A form is recognised once its last value has been read; what follows that is not checked.
std::optional<TuneLocator> ParseFrequencies(std::u16string_view path) {
  const auto frequency = TakeDecimal(path);
  // From "474000KHz/8000KHz/" this reads 474000, drops "KHz/" and reads 8000. A frequency without
  // a bandwidth is not this form.
  const auto bandwidth = frequency && TakePrefix(path, u"KHz/") ? TakeDecimal(path) : std::nullopt;
  if (!bandwidth) return std::nullopt;
  return TuneLocator::FromFrequency(static_cast<uint32_t>(*frequency), static_cast<uint32_t>(*bandwidth));
}

std::optional<TuneLocator> ParseChannel(std::u16string_view path) {
  const auto channel = TakePrefix(path, u"CH") ? TakeDecimal(path) : std::nullopt;
  if (!channel) return std::nullopt;
  return TuneLocator::FromChannel(static_cast<uint32_t>(*channel));
}

std::optional<TuneLocator> ParseName(std::u16string_view path) {
  // A missing closing quote lets the name run to the end of the path. An empty name is refused.
  const std::u16string_view name = TakePrefix(path, u"\"") ? TakeUntil(path, u'"') : u"";
  if (name.empty()) return std::nullopt;
  return TuneLocator::FromName(name);
}

std::optional<TuneLocator> ParsePlatform(std::u16string_view path) {
  // The key may stand anywhere in the path. With no number after it, the result is still a
  // platform locator, made from 0.
  const size_t key = path.find(kPlatformKey);
  if (key == path.npos) return std::nullopt;
  path.remove_prefix(key + kPlatformKey.size());
  return TuneLocator::FromPlatform(static_cast<uint32_t>(TakeDecimal(path).value_or(0)));
}

std::u16string FormatWholePath(const TuneLocator& locator) {
  switch (locator.kind) {
    case LocatorKind::kFrequency: return Format(u"%dKHz/%dKHz/", locator.FrequencyKhz(), locator.BandwidthKhz());
    case LocatorKind::kName: return Format(u"\"%ls\"/", locator.Text());
    case LocatorKind::kChannel: return Format(u"CH%d/", locator.Channel());
    case LocatorKind::kPlatform: return Format(u"%d/", locator.trailing_value);
    case LocatorKind::kText: break;
  }
  return {};
}

}  // namespace

std::u16string FormatLocatorPath(const TuneLocator& locator) {
  return FormatWholePath(locator).substr(0, kMaxPath - 1);
}

TuneLocator ParseLocatorPath(std::u16string_view path) {
  // The platform form comes last because its key matches anywhere: the quoted name "PLATFORMID=5"
  // has to be taken as a name first.
  for (const auto parse : {ParseFrequencies, ParseChannel, ParseName, ParsePlatform}) {
    if (const auto locator = parse(path)) return *locator;
  }
  // Leading white space is skipped; a path of nothing else gives an empty text.
  const auto* word = std::ranges::find_if_not(path, IsSpace);
  return TuneLocator::FromText({word, std::find_if(word, path.end(), IsSpace)});
}

bool LocatorPathEquals(const TuneLocator& a, const TuneLocator& b) {
  if (&a == &b) return true;
  if (a.kind != b.kind) return false;
  const auto same = [&](size_t word) { return a.Word(word) == b.Word(word); };
  switch (a.kind) {
    case LocatorKind::kFrequency: return same(0) && same(1);
    case LocatorKind::kChannel: return same(0);
    case LocatorKind::kPlatform: return same(0) && same(1) && same(2);
    case LocatorKind::kName:
    case LocatorKind::kText: return EqualsNoCase(a.Text(), b.Text());
  }
  return false;
}

bool IsLocatorValid(const TuneLocator& locator) {
  switch (locator.kind) {
    case LocatorKind::kFrequency:
    case LocatorKind::kPlatform: return locator.Word(0) != 0 && locator.Word(1) != 0;
    case LocatorKind::kName: return locator.Text().size() < kMaxPath;
    case LocatorKind::kChannel: return locator.Channel() != 0;
    case LocatorKind::kText: return locator.Text().find(kSchemeEnd) != std::u16string_view::npos;
  }
  return false;
}

std::u16string BuildLocator(std::u16string_view scheme, std::u16string_view path) {
  // The '?' is written even though the query is empty, so that a caller can append its query
  // directly.
  return UrlEscape(Format(u"%ls://%ls?%ls", scheme, path, u""), kMaxLocatorText - 1);
}

LocatorParts ParseLocator(std::u16string_view text) {
  // `rest` is a view into `plain`, which must therefore outlive the splitting. As unescaping comes
  // first, an escaped '?' also ends the path.
  const std::u16string plain = UrlUnescape(text);
  std::u16string_view rest = plain;
  LocatorParts parts;
  parts.scheme = TakeUntil(rest, u':').substr(0, kMaxPath - 1);
  if (parts.scheme.empty() || !TakePrefix(rest, kSchemeEnd)) return parts;
  parts.path = TakeUntil(rest, u'?').substr(0, kMaxPath - 1);
  if (parts.path.empty() || !TakePrefix(rest, u"?")) return parts;
  parts.query = rest.substr(0, kMaxLocatorText - 1);
  return parts;
}

}  // namespace zvmp
