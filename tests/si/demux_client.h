/*
 * Runs a demultiplexer in a test and keeps what its filters deliver. Filters are added first, then
 * bytes are pushed; each delivery goes through one static callback, which finds the client by its
 * context pointer and appends a copy to `deliveries`. Tests read that list as it is, as bare
 * payloads, or joined into units.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "si/demux/ts_demux.h"

namespace zvmp::si {

struct Delivery {
  uint32_t pid = 0;
  uint32_t flags = 0;
  Bytes payload;
  // Set only when the callback came with a `DemuxPesInfo`, which is recognised by its size.
  std::optional<DemuxPesInfo> pes;
};

/// A demultiplexer whose filters write down what they are given.
class DemuxClient {
 public:
  explicit DemuxClient(uint32_t mode = kDemuxTransportStream) {
    const DemuxSettings settings{.mode = mode};
    EXPECT_EQ(ConfigureTsDemux(Demux(), &settings), S_OK);
  }

  CTsDemux* Demux() const { return demux_.get(); }

  CPidFilter* Add(DemuxFilterInfo info) {
    info.callback = Record;
    // The callback gets this address back, so the client must not move once a filter is added.
    info.context = this;
    CPidFilter* filter = nullptr;
    EXPECT_EQ(AddTsDemuxFilter(Demux(), &info, sizeof info, &filter), S_OK);
    return filter;
  }

  /// Each piece has an allocation of its own, so that the address sanitizer sees a read past its end.
  void Push(ByteSpan bytes, size_t piece_size = SIZE_MAX) {
    while (!bytes.empty()) {
      const Bytes piece = ToBytes(bytes.first(std::min(piece_size, bytes.size())));
      PushTsDemuxData(Demux(), piece);
      bytes = bytes.subspan(piece.size());
    }
  }

  std::vector<Bytes> Payloads() const {
    std::vector<Bytes> payloads;
    for (const Delivery& delivery : deliveries) payloads.push_back(delivery.payload);
    return payloads;
  }

  /// The pieces of a program stream, joined again.
  std::vector<Delivery> Units() const {
    std::vector<Delivery> units;
    for (const Delivery& piece : deliveries) {
      if (piece.flags == kPsFirstPiece) {
        units.push_back(piece);
      } else {
        // A first piece without its flag throws here: for an empty list `size() - 1` wraps and
        // `at` refuses it.
        Append(units.at(units.size() - 1).payload, piece.payload);
      }
    }
    return units;
  }

  std::vector<Delivery> deliveries;
  std::function<void()> after_delivery;

 private:
  static int32_t Record(void* context, uint32_t pid, uint32_t flags, const uint8_t*, const uint8_t* payload,
                        int32_t length, const void* extra, uint32_t extra_length) {
    auto& self = *static_cast<DemuxClient*>(context);
    self.deliveries.push_back({pid, flags, Bytes(payload, payload + length)});
    if (extra_length == sizeof(DemuxPesInfo)) self.deliveries.back().pes = *static_cast<const DemuxPesInfo*>(extra);
    // Runs inside the push, after the delivery is listed, so it can count it and add filters.
    if (self.after_delivery) self.after_delivery();
    return 0;
  }

  TsDemuxPtr demux_ = CreateTsDemux();
};

}  // namespace zvmp::si
