// The demultiplexer's end points: each turns the packets of one PID into what its client asked for.
#pragma once

#include <algorithm>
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

/// The filter lists of all PIDs, in pages that are made as filters come: a demultiplexer filters few PIDs, and an
/// SI session makes and frees one each time, which a table of every PID's list made costly.
class FilterTable {
 public:
  /// Null for a PID without filters.
  CPidFilter* First(uint32_t pid) const {
    const std::unique_ptr<Page>& page = pages_[pid / kPageSize];
    return page ? (*page)[pid % kPageSize].get() : nullptr;
  }
  /// The PID's list, its page made if need be.
  FilterList& List(uint32_t pid) {
    std::unique_ptr<Page>& page = pages_[pid / kPageSize];
    if (!page) page = std::make_unique<Page>();
    return (*page)[pid % kPageSize];
  }
  void Clear() {
    std::ranges::for_each(pages_, [](std::unique_ptr<Page>& page) { page.reset(); });
  }

 private:
  static constexpr uint32_t kPageSize = 256;
  using Page = std::array<FilterList, kPageSize>;
  static_assert(kPidCount % kPageSize == 0);

  std::array<std::unique_ptr<Page>, kPidCount / kPageSize> pages_;
};

/// Null when the type names no kind of filter.
std::unique_ptr<CPidFilter> CreateTsPidFilter(const DemuxFilterInfo& info);
std::unique_ptr<CPidFilter> CreatePsPidFilter(const DemuxFilterInfo& info);

}  // namespace zvmp::si
