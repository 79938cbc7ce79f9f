// What the debug log says, as a test hears it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace zvmp::test {

/// Of the copy of the platform library that is linked into the test program.
class HeardLines final : public LogListener {
 public:
  void Heard(std::string_view line) override {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  /// Those that contain `part`, in order.
  std::vector<std::string> Lines(std::string_view part = {}) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const std::string& line : lines_) {
      if (line.find(part) != line.npos) lines.push_back(line);
    }
    return lines;
  }
  void Clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zvmp::test
