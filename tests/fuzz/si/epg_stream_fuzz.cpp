// Sections are pushed into a session whose client refreshes the list at every report. See epg_seeds.h for the
// input.
#include "epg_seeds.h"
#include "fuzz/fuzz_target.h"

using namespace zvmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test::EpgInput input = test::ReadEpgInput({data, size});
  const auto session = si::CSiTableSession::Create();
  const auto refresh = [](si::SiClientCode, const si::EpgPayload&, void* context) {
    static_cast<si::CSiTableSession*>(context)->RefreshServiceList();
  };
  session->Open(refresh, session.get(), input.kind);
  session->SetCacheFolder(u"never written");
  const Bytes stream = Packets(input.sections);
  session->PushData(stream);
  session->SetState400();
  session->PushData(stream);
  session->CheckStream(stream);
  session->Close();
  return 0;
}

std::vector<Bytes> FuzzSeeds() { return test::EpgSeeds(); }
