// The demultiplexer's end points: each turns the packets of one PID into what its client asked for.
#pragma once

#include <array>
#include <memory>

#include "platform/bytes.h"
#include "si/demux/demux_types.h"

namespace zvmp::si {

/// A transport packet, or a piece of a program stream's unit.
struct DemuxData {
  ByteSpan packet;  ///< In a program stream, the unit's header.
  ByteSpan payload;
  uint32_t flags = 0;
  const DemuxPesInfo* pes = nullptr;
};

/// The filters of one PID, latest first. They are linked so that one can be added while the list is being walked.
using FilterList = std::unique_ptr<class CPidFilter>;
using FilterTable = std::array<FilterList, kPidCount>;

class CPidFilter {
 public:
  explicit CPidFilter(const DemuxFilterInfo& info) : info_(info) {}
  virtual ~CPidFilter() = default;

  static void Attach(std::unique_ptr<CPidFilter> filter, FilterList& list);
  /// Destroys the filter when it is in the list.
  static void Detach(const CPidFilter* filter, FilterList& list);

  const DemuxFilterInfo& Info() const { return info_; }
  CPidFilter* Next() const { return next_.get(); }

  /// Forgets what is in progress.
  virtual void Reset() {}
  virtual void OnData(const DemuxData& data) = 0;

 protected:
  /// Calls the client.
  void Deliver(const DemuxData& data) const;

 private:
  const DemuxFilterInfo info_;
  FilterList next_;
};

/// Null when the type names no kind of filter.
std::unique_ptr<CPidFilter> CreateTsPidFilter(const DemuxFilterInfo& info);
std::unique_ptr<CPidFilter> CreatePsPidFilter(const DemuxFilterInfo& info);

}  // namespace zvmp::si
