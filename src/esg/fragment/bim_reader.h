// The numbers, simple types and occurrences of BiM (ISO/IEC 23001-1), with the DVB codecs of ETSI TS 102 471.
#pragma once

#include <string>
#include <string_view>

#include "esg/budget.h"
#include "framework/bit_reader.h"

namespace zvmp::esg {

/// What a session's BiM fragments share.
struct BimSession {
  /// From the decoder init. With two or more, elements begin with a schema selector.
  uint32_t schema_count = 0;
  /// A dateTime may leave out its date, which then is the one last sent; 0 before the first.
  uint16_t last_mjd = 0;
};

/// Reads one fragment's body and, beside it, the strings that its values refer to. Past the end of the body all
/// bits are 0 and no repetition goes on; a fragment that has spent its budget is read no further.
class BimReader {
 public:
  BimReader(ByteSpan body, ByteSpan strings, BimSession& session, Budget& budget)
      : bits_(body), strings_(AsText(strings)), session_(session), budget_(budget) {}

  uint32_t Bits(unsigned count) { return bits_.Bits(count); }
  bool Flag() { return bits_.Flag(); }
  uint32_t Vluimsbf5();
  /// Which of so many alternatives follows.
  uint32_t Choice(uint32_t alternatives);
  uint64_t ZeroOrMore() { return Flag() ? Vluimsbf5() : 0; }
  uint64_t OneOrMore() { return uint64_t{Vluimsbf5()} + 1; }

  /// An empty string leaves the value as it is.
  void String(std::string& value);
  void OptionalString(std::string& value) {
    if (Flag()) String(value);
  }
  void OptionalBoolean(bool& value) {
    if (Flag()) value = Flag();
  }
  void DateTime(std::string& value);
  void Duration(std::string& value);
  /// A term as a string, or as an entry of one of the well-known classification schemes.
  void TermReference(std::string& value);
  void ControlledTerm(std::string& value);
  int32_t SignedInteger();
  void SkipBinary();

  /// An enumeration counts its words in alphabetical order; `codes` are theirs.
  template <typename Code>
  void Enumeration(Code& value, std::initializer_list<Code> codes) {
    const uint32_t index = Choice(static_cast<uint32_t>(codes.size()));
    if (index < codes.size()) value = codes.begin()[index];
  }

  template <typename Step>
  void Repeat(uint64_t count, Step step) {
    for (; count > 0 && !bits_.AtEnd(); --count) {
      if (!budget_.TakeNode()) return bits_.Fail();
      step();
    }
  }

  /// Runs `decode` for an element's content, unless the element is from a schema that we do not know.
  template <typename Decode>
  void Element(Decode decode) {
    const bool selectors = selectors_;
    if (SelectSchema()) decode();
    selectors_ = selectors;
  }

 private:
  bool SelectSchema();

  BitReader bits_;
  std::string_view strings_;
  BimSession& session_;
  Budget& budget_;
  bool selectors_ = session_.schema_count >= 2;
};

}  // namespace zvmp::esg
