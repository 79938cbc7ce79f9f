// Reads the program guide's objects, and prints them.
#pragma once

#include "support.h"
#include "zvmp/guide.h"

namespace zvtv {

struct ComponentEntry {
  uint32_t pid = 0;
  ComponentCategory category = ComponentCategory::kUnknown;
};

struct ProgramEntry {
  uint32_t id = 0;
  std::string start;  ///< "2026-01-31T20:00:00"; empty when the broadcast does not say.
  uint32_t seconds = 0;
  std::string title;
};

struct ServiceEntry {
  std::string name;
  uint32_t service_id = 0;
  std::string channel;
  std::string locator;
  std::vector<ComponentEntry> components;
  std::vector<ProgramEntry> programs;  ///< By their start.
};

ServiceEntry ReadService(const ComPtr<ITVService>& service);

/// A text from the air, without what could steer a terminal.
std::string Printable(std::string text);

void PrintChannels(const std::vector<ServiceEntry>& services);
void PrintGuide(const std::vector<ServiceEntry>& services);
void PrintJson(const std::vector<ServiceEntry>& services);

}  // namespace zvtv
