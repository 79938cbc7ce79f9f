#include "si/demux/pid_filter.h"

#include <algorithm>
#include <optional>

#include "framework/bit_reader.h"
#include "si/demux/gather_buffer.h"
#include "si/demux/pes_header.h"

namespace zvmp::si {
namespace {

class CTsPacketFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;
  void OnData(const DemuxData& data) override { Deliver({data.packet, data.packet, data.flags}); }
};

class CTsPayloadFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;
  void OnData(const DemuxData& data) override {
    if (data.flags & kPacketHasPayload) Deliver(data);
  }
};

class CPesFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;

  void Reset() override { pes_.reset(); }

  void OnData(const DemuxData& data) override {
    if (!(data.flags & kPacketHasPayload)) return;
    DemuxData piece = data;
    if (data.flags & kPacketUnitStart) pes_ = TakeHeader(piece);
    if (!pes_ || piece.payload.empty()) return;
    piece.pes = &*pes_;
    Deliver(piece);
  }

 private:
  // Nothing for padding, and for a header that does not end in its packet.
  static std::optional<DemuxPesInfo> TakeHeader(DemuxData& piece) {
    BitReader in(piece.payload);
    const uint32_t prefix = in.U24();
    const uint8_t stream_id = in.U8();
    if (prefix != kStartCodePrefix || stream_id < kProgramEndCode) piece.flags |= kPacketPesHeaderError;
    DemuxPesInfo pes{.packet_length = in.U16()};
    if (HasOptionalPesHeader(stream_id)) {
      const PesOptionalHeader header = ReadPesOptionalHeader(in);
      pes.header_length = static_cast<uint32_t>(in.BytePosition() - kPesFixedHeaderSize);
      if (header.damaged) piece.flags |= kPacketPesHeaderError;
      if (header.priority) piece.flags |= kPacketPesPriority;
      piece.flags |= StoreTime(header.pts, pes.pts, kPacketHasPts) | StoreTime(header.dts, pes.dts, kPacketHasDts) |
                     StoreTime(header.escr, pes.escr, kPacketHasEscr);
    }
    if (!in.Ok() || stream_id == kPaddingStream) return std::nullopt;
    piece.payload = in.RestSpan();
    return pes;
  }

  std::optional<DemuxPesInfo> pes_;  // Of the PES packet in progress.
};

// ISO/IEC 13818-1, 2.4.4: a section may span packets, and a packet may hold several.
class CSectionFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;

  void Reset() override { section_.Clear(); }

  void OnData(const DemuxData& data) override {
    ByteSpan input = data.payload;
    if (input.empty()) return;
    if (data.flags & kPacketUnitStart) {
      const size_t pointer = input[0];
      input = input.subspan(1);
      if (pointer > input.size()) return Reset();
      ByteSpan tail = input.first(pointer);
      if (!section_.Empty()) Gather(tail, data.flags);
      section_.Clear();
      input = input.subspan(pointer);
    } else if (section_.Empty() || IsDuplicate(data)) {
      return;
    }
    while (!input.empty() && !(section_.Empty() && input[0] == kStuffingByte)) Gather(input, data.flags);
    last_counter_ = data.flags & kPacketCounterMask;
    last_payload_.Assign(data.payload);
  }

 private:
  static constexpr size_t kHeaderSize = 3;
  static constexpr uint8_t kStuffingByte = 0xFF;

  // A multiplexer may send a packet twice (2.4.3.3).
  bool IsDuplicate(const DemuxData& data) const {
    return (data.flags & kPacketCounterMask) == last_counter_ &&
           std::ranges::equal(data.payload, last_payload_.Held());
  }

  // Takes from `input` what the current section lacks, and delivers the section if that completes it.
  void Gather(ByteSpan& input, uint32_t flags) {
    if (!section_.FillTo(kHeaderSize, input)) return;
    const size_t section_length = BitReader(section_.Held()).Skip(12).Bits(12);
    if (!section_.FillTo(std::min(kHeaderSize + section_length, kMaxSectionSize), input)) return;
    const ByteSpan section = section_.Take();
    Deliver({section, section, flags});
  }

  GatherBuffer<kMaxSectionSize> section_;
  GatherBuffer<kTsPacketSize> last_payload_;
  uint32_t last_counter_ = 0;
};

class CPcrFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;

  void OnData(const DemuxData& data) override {
    if (!(data.flags & kPacketHasPcr)) return;
    BitReader in(data.packet);
    BitReader field = in.Sub(in.Skip(32).U8());
    const uint64_t base = field.Skip(8).Bits64(33);
    const uint64_t pcr = base * kClockTicksPerBaseTick + field.Skip(6).Bits(9);
    const ByteSpan value(reinterpret_cast<const uint8_t*>(&pcr), sizeof pcr);
    if (field.Ok()) Deliver({value, value, data.flags});
  }
};

class CPesStartFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;
  void OnData(const DemuxData& data) override {
    if ((data.flags & kPacketUnitStart) && BitReader(data.payload).U24() == kStartCodePrefix) {
      Deliver({.flags = data.flags});
    }
  }
};

class CPsStreamFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;
  void OnData(const DemuxData& data) override { Deliver(data); }
};

class CPsSkipFilter final : public CPidFilter {
 public:
  using CPidFilter::CPidFilter;

  void Reset() override { to_skip_ = pending_flags_ = 0; }

  void OnData(const DemuxData& data) override {
    if (data.flags & kPsFirstPiece) {
      // The parser has taken the header's first byte, the sub-stream id.
      to_skip_ = std::max<size_t>(Info().private_header_length, 1) - 1;
      pending_flags_ = kPsFirstPiece;
    }
    const size_t skipped = std::min(to_skip_, data.payload.size());
    to_skip_ -= skipped;
    if (to_skip_ > 0) return;
    Deliver({data.packet, data.payload.subspan(skipped), std::exchange(pending_flags_, 0), data.pes});
  }

 private:
  size_t to_skip_ = 0;
  uint32_t pending_flags_ = 0;  // The first piece that the client sees is marked, even if others were skipped.
};

}  // namespace

void CPidFilter::Attach(std::unique_ptr<CPidFilter> filter, FilterList& list) {
  filter->next_ = std::move(list);
  list = std::move(filter);
}

void CPidFilter::Detach(const CPidFilter* filter, FilterList& list) {
  FilterList* link = &list;
  while (*link && link->get() != filter) link = &(*link)->next_;
  if (*link) *link = std::move((*link)->next_);
}

void CPidFilter::Deliver(const DemuxData& data) const {
  info_.callback(info_.context, info_.pid, data.flags, data.packet.data(), data.payload.data(),
                 static_cast<int32_t>(data.payload.size()), data.pes, data.pes ? sizeof *data.pes : 0);
}

std::unique_ptr<CPidFilter> CreateTsPidFilter(const DemuxFilterInfo& info) {
  if (info.type & kDemuxFilterPacket) return std::make_unique<CTsPacketFilter>(info);
  if (info.type & kDemuxFilterPayload) return std::make_unique<CTsPayloadFilter>(info);
  if (info.type & kDemuxFilterPes) return std::make_unique<CPesFilter>(info);
  if (info.type & kDemuxFilterSection) return std::make_unique<CSectionFilter>(info);
  if (info.type & kDemuxFilterPcr) return std::make_unique<CPcrFilter>(info);
  if (info.type & kDemuxFilterPesStart) return std::make_unique<CPesStartFilter>(info);
  return nullptr;
}

std::unique_ptr<CPidFilter> CreatePsPidFilter(const DemuxFilterInfo& info) {
  if (info.type & (kDemuxFilterPacket | kDemuxFilterPayload)) return std::make_unique<CPsStreamFilter>(info);
  if (info.type & kDemuxFilterPes) return std::make_unique<CPsSkipFilter>(info);
  return nullptr;
}

}  // namespace zvmp::si
