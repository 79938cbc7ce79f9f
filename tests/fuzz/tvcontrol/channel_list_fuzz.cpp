// A saved channel list, read as the transport-stream controls and the ATSC-M/H chip read their payloads.
#include "fuzz/fuzz_target.h"
#include "support/files.h"
#include "tvcontrol/atscmh/record_fetcher.h"
#include "tvcontrol/channel_list.h"
#include "tvcontrol/ts/multiplex.h"
#include "zvmp/source_type.h"

using namespace zvmp;

namespace {

constexpr uint32_t kSourceType = SOURCE_TYPE_DVBT;

// The loop ends only because each Read moves the reader on. The caller names the layout through
// with_language, and one payload is read under a single layout per call.
void ReadSessionRecords(ByteSpan payload, bool with_language) {
  for (BitReader in(payload); !in.AtEnd();) TSSessionRecord::Read(in, with_language);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test::TempFolder folder;
  // Load looks in the folder for this name, a fixed prefix followed by the source type, so the
  // number here must be the one given to ChannelListFile.
  test::WriteFile(folder / ("TVCCookie" + std::to_string(kSourceType)), ByteSpan(data, size));
  const std::optional<ChannelList> list = ChannelListFile(folder.Wide().c_str(), kSourceType).Load();
  if (!list) return 0;
  // The payload goes through all three readings in turn, whichever of them it was written for, so
  // each one also meets data of a foreign layout.
  ReadSessionRecords(list->payload, false);
  ReadSessionRecords(list->payload, true);
  ReadGuideEntries(list->payload);
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  const test::TempFolder folder;
  const ChannelListFile file(folder.Wide().c_str(), kSourceType);
  ByteWriter sessions;
  TSSessionRecord{u"8916.1.1", u"cache\\", TuneLocator::FromFrequency(474000, 8000), MakeLanguageCode("jpn")}.Write(
      sessions);
  const ServiceGuideEntry entry = {u"platform", u"guide\\", TuneLocator::FromFrequency(177000, 6000)};
  std::vector<Bytes> seeds;
  for (Bytes payload : {sessions.Take(), WriteGuideEntries({&entry, 1})}) {
    // Both saves go to the same file name, so each result is read back before the next save
    // replaces it. A seed is thus a whole saved file, not the bare payload.
    file.Save({0, std::move(payload)});
    seeds.push_back(test::ReadFile(folder / ("TVCCookie" + std::to_string(kSourceType))));
  }
  return seeds;
}
