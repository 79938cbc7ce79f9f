// The records that the CMMB modules read: through the demultiplexer, which hands guide records to the guide
// decoder, and as the service table's file.
#include "broadcast/cmmb.h"
#include "cmmb/service_table.h"
#include "fuzz/fuzz_target.h"
#include "support/files.h"

using namespace zvmp;

namespace {

// Serves as the callback's context, so it has to outlive the writes to the demultiplexer.
struct Decoders {
  ComPtr<ICmmbDemux> demux;
  ComPtr<ICmmbEsgCtrl> guide;
};

// Data with other codes is ignored but still answered with S_OK.
HRESULT OnDemuxData(void* context, uint32_t code, void* data, uint32_t) {
  if (code == kCmmbDemuxGuide) static_cast<Decoders*>(context)->guide->FeedData(data);
  return S_OK;
}

// Adopt takes over the reference that the factory hands out; a failed factory yields a null
// pointer.
template <typename T>
ComPtr<T> Create(HRESULT (*factory)(const GUID&, void**)) {
  void* made = nullptr;
  return Succeeded(factory(T::kIid, &made)) ? ComPtr<T>::Adopt(static_cast<T*>(made)) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decoders decoders = {Create<ICmmbDemux>(CoCreateDemuxCMMB), Create<ICmmbEsgCtrl>(CoCreateCmmbEsgCtrl)};
  const CmmbDemuxCallbacks callbacks = {.data = OnDemuxData};
  // Set before the first write, so that guide records found in either half reach the decoder.
  decoders.demux->SetCallbacks(&callbacks, &decoders);
  // In two writes, so that a record may be cut between them.
  const size_t half = size / 2;
  // An odd size leaves the extra byte to the second write: 5 bytes go as 2 and 3.
  decoders.demux->Write(data, static_cast<uint32_t>(half), false);
  decoders.demux->Write(data + half, static_cast<uint32_t>(size - half), false);

  const test::TempFolder folder;
  // The file has to be in the folder before Load looks for it there.
  test::WriteFile(folder / "CmmbServices.dat", ByteSpan(data, size));
  const auto table = MakeObject<cmmb::ServiceTable>();
  const std::u16string path = folder.Wide();
  table->SetPath(path.c_str(), static_cast<uint32_t>(path.size()));
  table->Load();
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using namespace std::chrono_literals;
  const broadcast::Time start = broadcast::MakeTime(2026, 5, 1, 20);
  // One service with two programs, the second starting as the first ends, and one alert, so that
  // mutation starts from well-formed records of these kinds.
  broadcast::CmmbMultiplex multiplex = {
      .network_id = 1,
      .id = 2,
      .provider = "CCTV",
      .time = start,
      .services = {{.id = 601,
                    .name = "News",
                    .frames = {broadcast::CmmbFrame(1, 0)},
                    .programs = {{1, start, 30min, "Evening news"}, {2, start + 30min, 1h, "Film"}}}},
      .alerts = {{.id = 7, .type = 1, .level = 2, .start = start, .duration = 10min, .text = "Storm"}}};
  return {multiplex.Encode()};
}
