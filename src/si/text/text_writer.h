#pragma once

#include "si/text/si_text.h"

namespace zvmp::si {

/// Fills a buffer, and drops what does not fit.
class TextWriter {
 public:
  explicit TextWriter(TextBuffer out) : out_(out) {}

  bool Full() const { return count_ == out_.size(); }
  int Count() const { return static_cast<int>(count_); }

  void Put(char16_t unit) {
    if (!Full()) out_[count_++] = unit;
  }
  /// For the entry of a character table, where 0 is no character.
  void PutIfAny(char16_t unit) {
    if (unit != 0) Put(unit);
  }
  void NewLine() {
    Put(u'\r');
    Put(u'\n');
  }

  /// Ends the text, on its last unit if need be, and answers as the DVB decoders do.
  int Terminate() {
    if (!Full()) {
      Put(0);
      return Count();
    }
    if (!out_.empty()) out_.back() = 0;
    return kSiTextCut;
  }

 private:
  TextBuffer out_;
  size_t count_ = 0;
};

}  // namespace zvmp::si
