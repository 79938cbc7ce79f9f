// A receiver on a scripted IP tuner, whose datagrams a test sends itself.
#pragma once

#include <gmock/gmock.h>

#include "broadcast/datagram.h"
#include "guide/tv_service.h"
#include "platform/format.h"
#include "receiver/receiver.h"
#include "scripted_tuner/scripted_driver.h"
#include "support/test_clock.h"
#include "zvmp/ip_service.h"

namespace zvmp::test {

class IpRig {
 public:
  IpRig(std::string_view device, SourceCaps capabilities) {
    // After the bench, so that the drivers are looked for in its folder.
    driver.emplace(std::vector{Device(device, capabilities)});
  }

  /// A round that is sent while a filter of the platform is open.
  void AddPlatform(uint32_t id, std::string_view name, std::vector<broadcast::Datagram> round = {}) {
    TunerPlatform platform = {.id = id};
    CopyText(name, platform.name);
    driver->Edit([&](TunerScript& script) { script.platforms.push_back(platform); });
    rounds_[id] = std::move(round);
  }

  /// Sends the rounds until `done`.
  [[nodiscard]] bool BroadcastUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      for (const auto& [id, round] : rounds_) {
        for (const auto& [to, payload, time] : round) {
          if (IsOpen(Format("%u %s:%u", id, HostText(to), to.port)))
            driver->SendDatagram(HostText(to), to.port, payload);
        }
      }
      return done();
    });
  }
  [[nodiscard]] bool BroadcastUntil(uint32_t event) {
    return BroadcastUntil([&] { return tv.events->Count(event) > 0; });
  }
  /// Time flies while the stream is open.
  [[nodiscard]] bool BroadcastUntilTheScanEnds(const std::string& fruitless_stream) {
    return BroadcastUntil([&] {
      if (IsOpen(fruitless_stream)) clock.Advance(10s);
      return tv.events->Count(ZVMP_EV_DTV_ScanComplete) > 0;
    });
  }

  bool IsOpen(const std::string& stream) const { return std::ranges::count(driver->IpStreams(), stream) > 0; }
  [[nodiscard]] bool AwaitStream(const std::string& stream) const {
    return Eventually([&] { return IsOpen(stream); });
  }

  /// What the engine would be given, or "end".
  std::string Read(uintptr_t kind) const {
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    const int32_t count = tv.control->ReadData(kind, &size, &data);
    return count < 0 ? "end" : std::string(AsText({data, size}));
  }

  TestClock clock{1};
  std::optional<ScriptedDriver> driver;
  Bench bench;
  Receiver tv{bench};

 private:
  std::map<uint32_t, std::vector<broadcast::Datagram>> rounds_;
};

/// A thread whose sink closed the player holds it a little longer, and must not outlast the scripted engine with
/// it.
inline void AwaitRelease(Receiver& tv) {
  tv.settings.Reset();
  EXPECT_TRUE(Eventually([&] {
    tv.player->AddRef();
    return tv.player->Release() == 1;
  }));
}

inline std::vector<ComponentValues> ComponentsOf(const ComPtr<ITVService>& service) {
  std::vector<ComponentValues> values;
  for (const auto& component : service.As<CTVService>()->Components()) values.push_back(component->Values());
  return values;
}

/// The payload type, the clock rate and both configurations, as the engine gets them.
inline std::tuple<uint32_t, uint32_t, Bytes, Bytes> SampleOf(IDigitalTVControl& control,
                                                             const ComponentValues& component) {
  Bytes first(64);
  Bytes second(64);
  StreamDescriptor stream = {.config_size = {64, 0}, .config = {first.data(), second.data()}};
  if (component.Category() == ComponentCategory::kVideo) stream.config_size[1] = 64;
  EXPECT_EQ(control.GetMediaSample(component.data.data(), static_cast<uint32_t>(component.data.size()), &stream),
            S_OK);
  first.resize(stream.config_size[0]);
  second.resize(stream.config_size[1]);
  return {stream.payload_type, stream.clock_rate, first, second};
}

/// Keeps the status of the scan events with this code.
class ScanStatusLog {
 public:
  ScanStatusLog(EventLog& events, uint32_t code) : events_(events) {
    events.SetHandler([all = all_, code](const LoggedEvent& event) {
      if (event.code != code) return;
      auto statuses = all->Get();
      statuses.push_back(*FromParam<const ScanStatus>(event.p2));
      all->Set(statuses);
    });
  }
  ~ScanStatusLog() { events_.SetHandler(nullptr); }

  std::vector<uint32_t> Of(uint32_t ScanStatus::* field) const {
    std::vector<uint32_t> values;
    for (const ScanStatus& status : all_->Get()) values.push_back(status.*field);
    return values;
  }

 private:
  EventLog& events_;
  const std::shared_ptr<Shared<std::vector<ScanStatus>>> all_ = std::make_shared<Shared<std::vector<ScanStatus>>>();
};

}  // namespace zvmp::test
