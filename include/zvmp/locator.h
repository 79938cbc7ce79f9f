// Where a broadcast is found.
//
// A service is named by a locator text, "scheme://path?query", such as
// "DVB-T://474000KHz/8000KHz/?4097/9018/268505156". The scheme is the standard, the path is a TuneLocator as text,
// and the query, which may be empty, picks the service.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "zvmp/types.h"

namespace zvmp {

/// Characters in a locator text, its terminator included.
inline constexpr uint32_t kMaxLocatorText = 2048;

enum class LocatorKind : uint32_t {
  kFrequency = 0,  ///< Words 0 and 1: frequency and bandwidth in kHz.
  kName = 1,       ///< Text: the name of a file or a multiplex.
  kChannel = 2,    ///< Word 0: the channel number.
  kPlatform = 3,   ///< Three words of the caller's; the trailing value is the platform id.
  kText = 4,       ///< Text: anything else, such as a URL.
};

/// A place that a tuner can be tuned to. It is copied by value and has the same bytes on every target.
struct TuneLocator {
  LocatorKind kind = LocatorKind::kFrequency;
  /// Text or words, by kind; zero where unused.
  char16_t body[kMaxLocatorText] = {};
  /// The IP platform id (DVB-H, ATSC-M/H); in a transport-stream service's locator, the id of the tables it was
  /// read from; 0 for none.
  uint32_t trailing_value = 0;

  static TuneLocator FromFrequency(uint32_t frequency_khz, uint32_t bandwidth_khz) {
    TuneLocator locator;
    locator.SetWord(0, frequency_khz);
    locator.SetWord(1, bandwidth_khz);
    return locator;
  }
  static TuneLocator FromChannel(uint32_t channel) {
    TuneLocator locator{LocatorKind::kChannel};
    locator.SetWord(0, channel);
    return locator;
  }
  static TuneLocator FromPlatform(uint32_t platform_id) { return {LocatorKind::kPlatform, {}, platform_id}; }
  /// A text that is too long is cut.
  static TuneLocator FromName(std::u16string_view name) { return WithText(LocatorKind::kName, name); }
  static TuneLocator FromText(std::u16string_view text) { return WithText(LocatorKind::kText, text); }

  uint32_t Word(size_t index) const {
    uint32_t word = 0;
    std::memcpy(&word, &body[2 * index], sizeof word);
    return word;
  }
  void SetWord(size_t index, uint32_t word) { std::memcpy(&body[2 * index], &word, sizeof word); }

  uint32_t FrequencyKhz() const { return Word(0); }
  uint32_t BandwidthKhz() const { return Word(1); }
  uint32_t Channel() const { return Word(0); }
  std::u16string_view Text() const { return {body, std::find(body, body + kMaxLocatorText - 1, u'\0')}; }

 private:
  static TuneLocator WithText(LocatorKind kind, std::u16string_view text) {
    TuneLocator locator{kind};
    text.copy(locator.body, kMaxLocatorText - 1);
    return locator;
  }
};
static_assert(sizeof(TuneLocator) == 4104);

}  // namespace zvmp
