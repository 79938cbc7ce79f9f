// A transport-stream file of any standard.
#pragma once

#include "tvcontrol/caption_list.h"
#include "tvcontrol/stream_name.h"
#include "tvcontrol/ts/ts_broadcast_control.h"

namespace zvmp {

/// Connecting scans the file and selects its first service.
class CGenericTSControl final : public CTSBroadcastControl {
 public:
  explicit CGenericTSControl(const ControlSetup& setup);

  HRESULT Connect(const char16_t* file) override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  /// The subtitles or, for a service that has none, the captions.
  HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) override;
  HRESULT SelectSubtitleComponent(ITVService* service, IComponent* component) override;

 private:
  ComPtr<CTVService> NewServiceObject() override;
  HRESULT OnDeviceCreated(IUnknown* device) override;
  bool WaitServiceTables(Multiplex& multiplex, platform::Event& abort) override;
  HRESULT ScanStreamFile();

  StreamName file_;
  const CaptionList captions_{sinks_, kGenericTsCaptions};
};

}  // namespace zvmp
