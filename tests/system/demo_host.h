// A host of its own on libZVMPSDK.so, with the DVB-T demo broadcast on our file tuner.
#pragma once

#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/player.h"
#include "zvmp/source.h"

namespace zvmp::test {

/// The broadcast, the sources and a player, which it closes at the end. A failure to make them is reported, and
/// leaves `player` null.
class DvbDemoHost {
 public:
  DvbDemoHost();
  ~DvbDemoHost();

  /// Opens the first live DVB-T source with `events` as its sink, waits until it is connected and gives it the
  /// work folder. Null when that fails.
  ComPtr<IChannelScan> Open(EventLog& events, const TempFolder& work);

  ComPtr<IMediaPlayerControl> player;

 private:
  TempFolder air_;
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<ISourceContext> context_;
};

}  // namespace zvmp::test
