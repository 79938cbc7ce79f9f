// The paths that every byte and every picture take through the player.
#include <cmath>
#include <cstring>

#include "player/fake_source.h"
#include "player/media_buffer.h"
#include "player/media_player.h"
#include "scripted/scripted_modules.h"
#include "support/allocations.h"
#include "support/event_log.h"
#include "support/module_folder.h"
#include "support/ratio.h"

namespace zvmp {
namespace {

// One hundred transport stream packets of 188 bytes.
constexpr uint32_t kBlockSize = 18'800;
// Rounded down, so that the last block of PlainCopy still ends within its storage.
constexpr uint32_t kBlocks = CZvmpMediaBuffer::kPlayerCapacity / kBlockSize;

// Each block is read back before the next is written, and each pass moves as many bytes as a pass
// of PlainCopy.
void ThroughTheBuffer(benchmark::State& state) {
  const ComPtr<IMediaByteBuffer> buffer = MakeObject<CZvmpMediaBuffer>(CZvmpMediaBuffer::kPlayerCapacity);
  const Bytes block(kBlockSize, 0x47);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBlocks; ++i) {
      const uint8_t* region = nullptr;
      uint32_t size = 0;
      buffer->Write(block.data(), kBlockSize);
      buffer->GetReadRegion(&region, kBlockSize, &size);
      if (size != kBlockSize) state.SkipWithError("a block was lost");
    }
  }
}

void PlainCopy(benchmark::State& state) {
  Bytes storage(CZvmpMediaBuffer::kPlayerCapacity);
  const Bytes block(kBlockSize, 0x47);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBlocks; ++i) {
      std::memcpy(storage.data() + i * kBlockSize, block.data(), block.size());
      // Together with the clobber, this makes the compiler take the storage as read, so that it
      // cannot leave the copies out.
      benchmark::DoNotOptimize(storage.data());
      benchmark::ClobberMemory();
    }
  }
}

/// Of 1000 reads, pictures, raw frames and audio frames after the first, with the status monitor listening.
double CallbackAllocations() {
  const test::TempModuleFolder folder;
  test::ScriptedModules modules(folder.Path());
  modules.InstallStatusMonitor();
  const auto heard = MakeObject<test::EventLog>();
  ComPtr<test::FakeControl> control;
  // The factory also keeps the control that it makes in `control`, through which the callbacks
  // below get at its buffer.
  const ComPtr<IMediaPlayerControl> player = MakeObject<CMediaPlayer>(
      [&](const ControlSetup& setup) { return control = MakeObject<test::FakeControl>(setup, heard); });
  const auto context = MakeObject<test::FakeContext>(SOURCE_TYPE_GENERIC_TS | SOURCE_DELIVERY_STORED);
  modules.Engine().pulls = false;
  // Infinity lies above any limit, so a player that does not start cannot pass as one that
  // allocates nothing.
  if (Failed(player->Open(context.Get(), nullptr, nullptr, 0, nullptr)) || Failed(player->Play())) return HUGE_VAL;

  const EngineCallbackTable table = modules.Engine().Callbacks();
  const Bytes block(1880);
  const EngineVideoFrame picture = {.layout = FrameLayout::kYuv420, .width = 320, .heights = {240}};
  const EngineRawFrame raw = {.kind = RawFrameKind::kYuv420};
  const EngineAudioFrame sound;
  const uint32_t picture_size = sizeof picture, raw_size = sizeof raw, count = 1;
  bool all_read = true;
  // Writes 1880 bytes, ten transport stream packets, before each read, so that read_data has
  // something to return.
  const auto call_each = [&] {
    uint32_t size = kBlockSize;
    const uint8_t* data = nullptr;
    control->buffer->Write(block.data(), static_cast<uint32_t>(block.size()));
    // One failed read clears the flag for good, and the result is then infinity.
    all_read &= table.read_data(0, &size, &data, table.context) > 0;
    table.video_frame(&picture, &picture_size, nullptr, table.context);
    table.raw_frame(&raw, &raw_size, nullptr, table.context);
    table.audio_frame(&sound, &count, nullptr, table.context);
  };
  // The first round stays out of the count, as it sets off the events that come only once.
  call_each();
  // The log allocates too. The control hears each posted event twice, and this one last.
  const bool settled = heard->Await(ZVMP_EV_PLAYER_FirstAudioFrame) && heard->Await(ZVMP_EV_PLAYER_FirstAudioFrame);

  const size_t before = bench::allocations;
  for (int i = 0; i < 1000; ++i) call_each();
  // Taken before Close, whose own allocations do not belong to the callbacks.
  const size_t made = bench::allocations - before;
  player->Close();
  return settled && all_read ? static_cast<double>(made) : HUGE_VAL;
}

// The buffer may take up to three times as long as the bare copy.
ZVMP_RATIO("media buffer / memcpy", ThroughTheBuffer, PlainCopy, 3);
ZVMP_FIGURE("allocations in the read and frame callbacks", CallbackAllocations, 0);

}  // namespace
}  // namespace zvmp
