// Stands in the player's place: loads the engine module, feeds it and notes what it reports.
#pragma once

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include "broadcast/test_picture.h"
#include "platform/module.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/modules/engine.h"
#include "zvmp/modules/engine_sample.h"

/// Calls one of the module's entry points.
#define ENTRY(name) ::zvmp::test::EngineModule().Find<decltype(name)>(#name)

namespace zvmp::test {

// Loaded at the first call and kept in a static, so all hosts of a test run share one loaded
// module.
inline const platform::Module& EngineModule() {
  static const auto module = platform::Module::Load((BinFolder() / kEngineModuleName).string());
  return module;
}

struct Reports {
  struct Sample {
    EngineSampleHeader header;
    Bytes frame;
    uint32_t time_ms;
  };

  // Needed because `events` keeps repeats: a test that plays twice waits for a count of 2, not for
  // the mere presence of the code.
  size_t Count(EngineEvent code) const { return static_cast<size_t>(std::ranges::count(events, code)); }

  std::vector<broadcast::PictureMark> pictures;
  size_t raw_pictures = 0;
  size_t sounds = 0;
  std::vector<Sample> video_samples, audio_samples;
  std::vector<EngineEvent> events;
  std::vector<EngineComponent> missing;
  // Overwritten by each end of play that brings data, so it describes the latest such one.
  EngineEndOfPlay end;
  // Where the last `kSeekSource` asked the data to go on. Whoever serves it takes it out, so that
  // it is served once.
  std::optional<uint32_t> wanted_offset;
  // Also the read position in `source_`: a test that clears its reports between two rounds must
  // leave this one alone.
  size_t bytes_read = 0;
  size_t bytes_tapped = 0;
};

class EngineHost {
 public:
  explicit EngineHost(int speed) {
    // Replaces the speed that an earlier host left in the environment, and comes before the engine
    // exists so that it is in place whenever the module looks.
    setenv("ZVMP_AIR_SPEED", std::to_string(speed).c_str(), 1);
    EXPECT_EQ(ENTRY(ZV_Player_Initialize)(&engine_), ZVMP_OK);
  }
  // Runs before any member is destroyed, so a callback that comes during the destroy still finds
  // the mutex and the reports.
  ~EngineHost() { ENTRY(ZV_Player_Destroy)(&engine_); }

  operator EngineHandle() const { return engine_; }

  ModuleResult Open(const std::u16string& url, EngineDelivery delivery) {
    const EngineCallbackTable table = {
        .read_data = [](uintptr_t first, uint32_t* size, const uint8_t** data,
                        void* host) { return Of(host).Read(first, *size, data); },
        .ts_data = [](const uint32_t* size, const uint8_t* const*,
                      void* host) { return Of(host).Note([&](Reports& r) { r.bytes_tapped += *size; }); },
        .video_frame =
            [](const EngineVideoFrame* frame, const uint32_t*, void*, void* host) {
              const auto mark =
                  broadcast::ReadPictureMark(frame->planes[0], frame->strides[0], frame->width, frame->heights[0]);
              return Of(host).Note([&](Reports& r) { r.pictures.push_back(mark); });
            },
        .audio_frame = [](const EngineAudioFrame*, const uint32_t*, void*,
                          void* host) { return Of(host).Note([](Reports& r) { ++r.sounds; }); },
        .service_info = [](void* record, const uint32_t*, const ServiceInfoKind*, void* host) -> ModuleResult {
          // Copied under the mutex that `SetService` takes, so the engine gets the old service or
          // the new one, not a mixture. It uses `service_` directly, as a second lock here would
          // deadlock.
          return Of(host).Note([&](Reports&) { *static_cast<EngineServiceRecord*>(record) = Of(host).service_; });
        },
        .event = [](const EngineEvent* code, const void* data, const uint32_t*, void* host) -> ModuleResult {
          return Of(host).Note([&](Reports& r) { NoteEvent(r, *code, data); });
        },
        .audio_sample = NoteSample<&Reports::audio_samples>,
        .video_sample = NoteSample<&Reports::video_samples>,
        .raw_frame = [](const EngineRawFrame*, const uint32_t*, void*, void* host) -> ModuleResult {
          return Of(host).Note([](Reports& r) { ++r.raw_pictures; });
        },
        .context = this};
    Set(EngineConfig::kDelivery, delivery);
    EXPECT_EQ(ENTRY(ZV_Player_RegisterCallBack)(engine_, &table), ZVMP_OK);
    return ENTRY(ZV_Player_Open)(engine_, url.c_str());
  }
  ModuleResult Open(const std::filesystem::path& file) { return Open(file.u16string(), EngineDelivery::kStored); }

  template <typename T>
  void Set(EngineConfig id, const T& value) {
    EXPECT_EQ(ENTRY(ZV_Player_SetConfig)(engine_, id, &value, sizeof value), ZVMP_OK);
  }
  // `value` goes in as well as out: a query can carry a key in it, as the one for a single picture
  // adjustment does with `bit`.
  template <typename T>
  T Get(EngineConfig id, T value = {}) {
    EXPECT_EQ(ENTRY(ZV_Player_GetConfig)(engine_, id, &value, sizeof value), ZVMP_OK);
    return value;
  }
  EngineState State() { return Get<EngineState>(EngineConfig::kState); }
  uint32_t Position() {
    uint32_t position = 0;
    EXPECT_EQ(ENTRY(ZV_Player_GetPosition)(engine_, &position), ZVMP_OK);
    return position;
  }
  std::vector<EngineStream> Streams() {
    const auto info = Get<EngineMediaInfo>(EngineConfig::kMediaInfo);
    const uint32_t count = info.audio_streams + info.video_streams + info.subtitle_streams;
    std::vector<EngineStream> streams(count);
    // The last argument is a number of records here, not of bytes as in `Get`.
    EXPECT_EQ(ENTRY(ZV_Player_GetConfig)(engine_, EngineConfig::kStreams, streams.data(), count), ZVMP_OK);
    return streams;
  }

  /// More for `read_data` to give, and after it perhaps the end.
  void Supply(ByteSpan data, bool end) {
    const std::lock_guard lock(mutex_);
    Append(source_, data);
    // Assigned, not accumulated: supplying more with `end` false takes back an end that has not
    // been read yet.
    source_ends_ = end;
  }
  void SetService(uint32_t video_pid, const std::vector<uint32_t>& audio_pids) {
    const std::lock_guard lock(mutex_);
    service_ = {.video_pids = {video_pid}};
    std::ranges::copy(audio_pids, service_.audio_pids);
  }
  /// Makes `read_data` answer as the CMMB control does.
  void UseCmmbReads() { cmmb_ = true; }

  // Runs `change` under the mutex, which is not recursive: it must not call `Note`, `Reported` or
  // another method that locks.
  template <typename Change>
  HRESULT Note(Change change) {
    const std::lock_guard lock(mutex_);
    change(reports_);
    return S_OK;
  }
  Reports Reported() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }
  // `holds` sees the live reports under the lock, without a copy. The same ban on calling back
  // into the host applies to it.
  [[nodiscard]] bool Await(const std::function<bool(const Reports&)>& holds) {
    return Eventually([&] {
      const std::lock_guard lock(mutex_);
      return holds(reports_);
    });
  }
  [[nodiscard]] bool AwaitPictures(size_t count) {
    return Await([=](const Reports& r) { return r.pictures.size() >= count; });
  }
  [[nodiscard]] bool AwaitEnd(size_t count = 1) {
    return Await([=](const Reports& r) { return r.Count(EngineEvent::kEndOfPlay) >= count; });
  }

 private:
  static EngineHost& Of(void* host) { return *static_cast<EngineHost*>(host); }

  // Answers the bytes given, 0 when there are none for now, or -1 at the end. The answer is
  // bounded by `size`, so a large supply is handed out over several calls.
  int32_t Read(uintptr_t first, uint32_t size, const uint8_t** data) {
    const std::lock_guard lock(mutex_);
    const ByteSpan rest = ByteSpan(source_).subspan(reports_.bytes_read);
    // The end is told once. After it, reads answer 0 until `Supply` brings more, which lets a test
    // play a second time on the same host.
    if (rest.empty()) return std::exchange(source_ends_, false) ? -1 : 0;
    // Copied out because a later `Supply` may reallocate `source_` while the engine still reads
    // the block. The pointer given holds until the next read.
    block_ = ToBytes(rest.first(std::min<size_t>(size, rest.size())));
    reports_.bytes_read += block_.size();
    *(cmmb_ ? reinterpret_cast<const uint8_t**>(first) : data) = block_.data();
    return static_cast<int32_t>(block_.size());
  }

  static void NoteEvent(Reports& reports, EngineEvent code, const void* data) {
    reports.events.push_back(code);
    if (code == EngineEvent::kComponentMissing)
      reports.missing.push_back(*static_cast<const EngineComponent*>(data));
    if (code == EngineEvent::kSeekSource) reports.wanted_offset = *static_cast<const uint32_t*>(data);
    // An end of play may come without data; the former `end` then stays.
    if (code == EngineEvent::kEndOfPlay && data != nullptr)
      reports.end = *static_cast<const EngineEndOfPlay*>(data);
  }

  // The list is a template argument because the table takes plain function pointers, which cannot
  // capture it.
  template <auto kList>
  static HRESULT NoteSample(uint32_t size, const uint8_t* const* data, const uint32_t* time_ms, void* host) {
    EngineSampleHeader header;
    std::memcpy(&header, *data, sizeof header);
    // A sample is the header, then `config_size` bytes of configuration, then the frame; `size`
    // covers all three. With a `config_size` of 40, the frame begins 40 bytes after the header.
    const Bytes frame(*data + sizeof header + header.config_size, *data + size);
    return Of(host).Note([&](Reports& r) { (r.*kList).push_back({header, frame, *time_ms}); });
  }

  // Guards the reports, the service and the source, which the engine's callbacks use while the
  // test's thread supplies data or waits.
  std::mutex mutex_;
  Reports reports_;
  EngineServiceRecord service_;
  Bytes source_;
  Bytes block_;
  bool source_ends_ = false;
  // When set, `first` is taken as the address at which to store the data pointer, and `data` is
  // not used. `UseCmmbReads` sets it without the mutex, so that call belongs before playing.
  bool cmmb_ = false;
  EngineHandle engine_ = nullptr;
};

}  // namespace zvmp::test
