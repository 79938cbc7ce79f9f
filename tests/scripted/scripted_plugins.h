// The player's two plug-ins, as a test sees and steers them.
#pragma once

#include <atomic>
#include <string>

#include "platform/text.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/player_plugins.h"

namespace zvmp::test {

class ScriptedStatusMonitor final : public ComObject<ITVStatusMonitor> {
 public:
  class Channel final : public ComObject<IStatusChannel> {
   public:
    HRESULT Put(uint32_t kind, const uint32_t words[2]) override {
      // Byte reports carry their amount in the second word, and any other kind counts as one
      // frame: two byte reports of 188 make 376, two others make 2.
      total += kind == kMonitorBytes ? words[1] : 1;
      return S_OK;
    }

    /// Bytes or frames.
    std::atomic<uint32_t> total = 0;
  };

  /// Tells the player that was made last: 1 good, 2 weak, 3 lost.
  HRESULT ReportQuality(uint32_t quality) {
    // Runs on the test's thread and needs a function from `SetCallback`. The player must not keep
    // the pointer, as `quality` is gone after the call.
    return callback_.function(callback_.context, kMonitorQuality, &quality);
  }

  HRESULT OpenChannel(IStatusChannel** out) override {
    // Channels are told apart only by the order of opening: data, video, audio, then round again,
    // so a fourth opening gets `data`. The copy's reference goes to the caller, and the member
    // keeps its own, so totals can be read after the player has let go.
    const ComPtr<Channel> in_order[] = {data, video, audio};
    *out = ComPtr(in_order[opened_++ % std::size(in_order)]).Detach();
    return S_OK;
  }
  HRESULT CloseChannel(IStatusChannel*) override { return S_OK; }
  HRESULT SetCallback(StatusMonitorFunction* function, void* context) override {
    callback_ = {function, context};
    return S_OK;
  }
  HRESULT SetServiceClass(MonitorServiceClass service_class) override {
    expected_class = static_cast<int32_t>(service_class);
    return S_OK;
  }
  HRESULT Update() override {
    // A class is therefore visible to a test only between `SetServiceClass` and the next `Update`.
    expected_class = kNothing;
    return S_OK;
  }
  HRESULT Report(uint32_t* status) override {
    last_status = *status;
    return S_OK;
  }

  static constexpr int32_t kNothing = -1;
  const ComPtr<Channel> data = MakeObject<Channel>();
  const ComPtr<Channel> video = MakeObject<Channel>();
  const ComPtr<Channel> audio = MakeObject<Channel>();
  std::atomic<int32_t> expected_class = kNothing;
  std::atomic<uint32_t> last_status = 0;

 private:
  Callback<StatusMonitorFunction> callback_;
  size_t opened_ = 0;
};

/// Answers every hook, and at first changes nothing.
class ScriptedCustomizePlugin final
    : public ComObject<ICustomizePlugin, IEngineCloseHook, ILanguageHook, IEndOfPlayHook, ISegmentSwitchOption> {
 public:
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetFrameHandler(IFrameHandler** out) override {
    *out = ComPtr(frame_handler).Detach();
    // Without a handler the caller gets null along with the error.
    return frame_handler ? S_OK : E_NOTIMPL;
  }
  HRESULT AllowEngineClose(uint32_t* flag) override { return Tell(flag, closes_engine); }
  HRESULT AllowStopAtEnd(uint32_t* flag) override { return Tell(flag, stops_at_end); }
  HRESULT GetSegmentSwitch(uint32_t* enabled) override { return Tell(enabled, switches_segments); }
  HRESULT GetPreferredLanguage(char* buffer, uint32_t size) override {
    CopyText(language, {buffer, size});
    return S_OK;
  }

  // These may change while a player runs, and the next question gets the new answer.
  std::atomic<bool> closes_engine = true;
  std::atomic<bool> stops_at_end = true;
  std::atomic<bool> switches_segments = false;
  /// Set these two before the player opens.
  std::string language;
  ComPtr<IFrameHandler> frame_handler;

 private:
  static HRESULT Tell(uint32_t* flag, bool value) {
    *flag = value;
    return S_OK;
  }
};

}  // namespace zvmp::test
