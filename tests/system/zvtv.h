// Runs the sample host.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace zvmp::test {

struct ListedService {
  struct Program {
    uint32_t id = 0;
    std::string start;
    uint32_t seconds = 0;
    std::string title;
  };

  std::string name;
  uint32_t service_id = 0;
  std::string channel;
  std::string locator;
  std::vector<std::pair<uint32_t, std::string>> components;  ///< PID (`kNoId` for none) and category.
  std::vector<Program> programs;
};

struct Outcome {
  /// What `--json` printed. Throws when that is no JSON.
  std::vector<ListedService> Services() const;

  int status = -1;  ///< -1 when a signal ended it.
  std::string out;
  std::string err;
  std::vector<std::string> litter;  ///< The temporary files that it left.
};

class Zvtv {
 public:
  /// The broadcast and the engine run `speed` times as fast as real time. `launcher` is a command that runs it.
  explicit Zvtv(const std::vector<std::string>& arguments, int speed = 4,
                const std::vector<std::string>& launcher = {});
  ~Zvtv();

  std::string OutputSoFar() const;
  std::string ErrorsSoFar() const;
  void Interrupt();
  Outcome Finish();

 private:
  TempFolder folder_;
  pid_t process_ = 0;
};

inline Outcome RunZvtv(const std::vector<std::string>& arguments) { return Zvtv(arguments).Finish(); }

/// Runs it without the right to read what its owner may not, also for root.
Outcome RunZvtvUnprivileged(const std::vector<std::string>& arguments);

}  // namespace zvmp::test
