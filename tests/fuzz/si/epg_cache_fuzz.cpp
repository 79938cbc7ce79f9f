// A cache folder is replayed and saved again. The input is the whole of "EIT.scb", and is also read as sections
// (see epg_seeds.h), each of which becomes a file.
#include "epg_seeds.h"
#include "fuzz/fuzz_target.h"
#include "platform/format.h"
#include "si/epg/section_cache.h"
#include "support/files.h"

using namespace zvmp;

namespace {

constexpr size_t kMostFiles = 16;

std::shared_ptr<si::CSiTableSession> OpenSession(const test::TempFolder& cache, si::SiSessionKind kind) {
  const auto session = si::CSiTableSession::Create();
  session->Open(nullptr, nullptr, kind);
  session->SetCacheFolder(cache.Wide());
  return session;
}

const char* PrefixOf(const test::OnAir& sent) {
  switch (si::CacheTableOf(sent.section.front(), sent.pid)) {
    case si::CacheTable::kPmt: return "PMT";
    case si::CacheTable::kSdt: return "SDT";
    case si::CacheTable::kNit: return "NIT";
    case si::CacheTable::kCdt: return "CDT";
    case si::CacheTable::kMgt: return "MGT";
    case si::CacheTable::kVct: return "VCT";
    default: return "PAT";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::EpgInput input = test::ReadEpgInput({data, size});
  // An events' file begins with its header's size, and needs sound tables around it to be of any use.
  if (size > 0 && data[0] == 28) input = {si::SiSessionKind::kDvb, test::DvbMultiplex().Tables()};
  const test::TempFolder cache;
  test::WriteFile(cache / "0xffffffff/EIT.scb", ByteSpan(data, size));
  for (size_t i = 0; i < std::min(input.sections.size(), kMostFiles); ++i) {
    const test::OnAir& sent = input.sections[i];
    test::WriteFile(cache / Format("0xffffffff/%s_%u_0x%.4x.scb", PrefixOf(sent), i, sent.pid), sent.section);
  }
  const auto session = OpenSession(cache, input.kind);
  session->SelectMultiplex(u"4294967295");
  session->StopCacheReplay();
  session->SaveCache();
  Bytes section;
  uint32_t number = 0;
  session->ReadCachedSection(1, number, section);
  session->Close();
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  const test::TempFolder cache;
  const auto session = OpenSession(cache, si::SiSessionKind::kDvb);
  session->PushData(Packets(test::DvbMultiplex().All()));
  session->SaveCache();
  std::vector<Bytes> seeds = test::EpgSeeds();
  seeds.push_back(test::ReadFile(cache / "0x233a1004/EIT.scb"));
  return seeds;
}
