// The command line.
#pragma once

#include <filesystem>
#include <optional>

#include "countries.h"
#include "standards.h"
#include "support.h"

namespace zvtv {

struct Options {
  void (*run)(const Options& options) = nullptr;
  const Standard* standard = nullptr;
  std::filesystem::path air;  ///< Empty for the demo broadcast.
  std::string media;          ///< The file or URL to open.
  bool json = false;
  std::optional<uint32_t> country;  ///< ISDB-T only; Japan unless given.
  std::optional<uint32_t> service;
  uint32_t seconds = 3;
  std::filesystem::path out = ".";
  bool record = false;
  bool encrypt = false;
  bool mp4 = false;
  bool snapshot = false;
  std::optional<uint32_t> pause;

  uint32_t Country() const { return country.value_or(kJapan); }
};

struct UsageError : Failure {
  using Failure::Failure;
};

/// Without the program's name. Throws `UsageError`.
Options ParseOptions(const std::vector<std::string>& arguments);

}  // namespace zvtv
