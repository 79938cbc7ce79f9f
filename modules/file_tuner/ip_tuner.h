// Plays packet captures as a DVB-H or ATSC-M/H multiplex.
#pragma once

#include <memory>

#include "file_tuner/capture_tuner.h"
#include "file_tuner/pcap.h"
#include "platform/thread.h"

namespace zvmp::file_tuner {

/// Loops the capture's datagrams for as long as a stream is open. A tune that finds nothing keeps the multiplex,
/// because a DVB-H client reads the one that its scan found only after the scan has gone on to the end.
class IpTuner final : public CaptureTuner {
 public:
  IpTuner() : CaptureTuner(".pcap") {}

  TunerResult Open(const TunerDeviceRecord* device, TunerStandard standard) override;
  TunerResult Stop() override;
  TunerResult GetProperty(TunerProperty* property) override;
  TunerResult OpenIpStream(const IpStreamRequest* request, IpStreamFunction* callback, void* context) override;
  TunerResult CloseIpStream(const IpStreamRequest* request) override;

 private:
  struct Multiplex {
    std::vector<CapturedDatagram> datagrams;
    std::vector<TunerPlatform> platforms;
    std::string sdp;
  };
  struct Stream {
    IpStreamRequest request;
    uint32_t address;
    Callback<IpStreamFunction> callback;
  };

  bool Load(const std::string& path) override;
  uint32_t KilohertzOf(const TuneRequest& request) const override;

  void Run(platform::StopToken& stop);
  void PlayOnce(const std::shared_ptr<const Multiplex>& multiplex, platform::StopToken& stop);
  /// Null while there is nothing to play, or nobody to play it to.
  std::shared_ptr<const Multiplex> Playing();
  void Deliver(const CapturedDatagram& datagram);

  std::mutex mutex_;
  std::shared_ptr<const Multiplex> multiplex_;
  std::vector<Stream> streams_;
  platform::Event changed_{platform::Event::kAutoReset};
  platform::Thread thread_;
};

}  // namespace zvmp::file_tuner
