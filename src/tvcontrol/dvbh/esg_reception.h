// The guide of one DVB-H platform while it arrives.
#pragma once

#include "esg/acquisition_session.h"
#include "guide/ip_service.h"
#include "platform/sync.h"
#include "zvmp/source_device.h"

namespace zvmp {

/// Stands between the tuner's thread, which only feeds the receiver, and the acquisition thread, which changes the
/// filters and reads the guide.
class EsgReception {
 public:
  struct Progress {
    /// In the order in which the receiver asked for them.
    std::vector<esg::EsgSessionList> filter_changes;
    bool complete = false;
  };

  EsgReception(std::u16string_view folder, uint32_t platform_id);

  /// Drops a datagram of another platform.
  void Push(const IpFilterRecord& filter, ByteSpan datagram);

  /// What has happened since the last call.
  Progress TakeProgress();
  EsgStore Services();

  /// Set when there is progress to take.
  platform::Event progressed{platform::Event::kAutoReset};

 private:
  void OnEsgStatus(esg::EsgStatusCode status, const esg::EsgSessionList* list);

  std::mutex mutex_;
  Progress progress_;
  esg::CEsgAcquisitionSession session_;
};

}  // namespace zvmp
