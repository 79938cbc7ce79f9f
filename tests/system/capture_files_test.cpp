// zvtv on the files that users bring: packets of every size, and files that cannot be read.

#include <sys/stat.h>

#include <gmock/gmock.h>

#include "system/zvtv.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPacket = 188;

// Each packet after a 4-byte time code, or before 16 parity bytes.
Bytes Framed(ByteSpan packets, size_t period) {
  Bytes framed;
  for (size_t at = 0; at + kPacket <= packets.size(); at += kPacket) {
    const auto number = static_cast<uint32_t>(at / kPacket);
    for (int byte = 3; period == kPacket + 4 && byte >= 0; --byte) framed.push_back(uint8_t(number >> 8 * byte));
    Append(framed, packets.subspan(at, kPacket));
    if (period == kPacket + 16) framed.resize(framed.size() + 16, uint8_t(number * 7));
  }
  return framed;
}

// What a scan finds of each service. Which present and following events a scan catches depends on how far each
// channel's step had come when they arrived, so they are left out.
auto Found(const Outcome& scan) {
  std::vector<std::tuple<std::string, uint32_t, std::string, std::string, decltype(ListedService::components)>>
      found;
  for (const ListedService& service : scan.Services())
    found.emplace_back(service.name, service.service_id, service.channel, service.locator, service.components);
  return found;
}

TEST(CaptureFiles, ACaptureOfTimeCodedOrParityPacketsScansAsThePlainOne) {
  const TempFolder folder;
  const Bytes plain = ReadFile(CapturePath("dvbt-italy.ts"));
  const Outcome expected = RunZvtv({"scan", "dvb-t", CapturePath("dvbt-italy.ts"), "--json"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_FALSE(expected.Services().empty());
  for (const size_t period : {kPacket + 4, kPacket + 16}) {
    const fs::path file = folder / ("italy-" + std::to_string(period) + ".ts");
    WriteFile(file, Framed(plain, period));
    const Outcome scan = RunZvtv({"scan", "dvb-t", file, "--json"});
    EXPECT_EQ(scan.status, 0) << period << ": " << scan.err;
    EXPECT_EQ(Found(scan), Found(expected)) << period;
  }
}

TEST(CaptureFiles, ACaptureThatCannotBeReadSaysWhyAndOneWithoutServicesSaysSo) {
  const TempFolder folder;
  WriteFile(folder / "locked.ts", Bytes(10 * kPacket, 0x47));
  chmod((folder / "locked.ts").c_str(), 0);
  fs::create_directories(folder / "folder.ts");
  fs::create_directories(folder / "air" / "474000.ts");
  WriteFile(folder / "air" / "notes.txt", "not a capture");
  WriteFile(folder / "text.ts", std::string(5000, 'x'));
  fs::create_directories(folder / "empty");
  fs::create_directories(folder / "locked");
  chmod((folder / "locked").c_str(), 0);
  const std::string denied = ": Permission denied\n", folder_text = ": Is a directory\n";
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"scan", "dvb-t", folder / "locked.ts"}, "zvtv: cannot read " + (folder / "locked.ts").string() + denied},
      {{"guide", "dvb-t", folder / "folder.ts"},
       "zvtv: cannot read " + (folder / "folder.ts").string() + folder_text},
      {{"scan", "dvb-t", folder / "air"},
       "zvtv: cannot read " + (folder / "air" / "474000.ts").string() + folder_text},
      {{"open", folder / "locked.ts"}, "zvtv: cannot read " + (folder / "locked.ts").string() + denied},
      {{"open", folder / "folder.ts"}, "zvtv: cannot read " + (folder / "folder.ts").string() + folder_text},
      {{"play", "dvb-t", folder / "locked"}, "zvtv: cannot read " + (folder / "locked").string() + denied},
      {{"scan", "dvb-t", folder / "text.ts"}, "zvtv: no services\n"},
      {{"scan", "dvb-t", folder / "empty"}, "zvtv: no services\n"},
  };
  for (const auto& [arguments, error] : cases) {
    const Outcome outcome = RunZvtvUnprivileged(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments.back();
    EXPECT_EQ(outcome.err, error);
  }
}

}  // namespace
}  // namespace zvmp::test
