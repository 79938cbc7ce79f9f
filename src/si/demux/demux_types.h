// The records and flags that the demultiplexer shares with its clients.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvmp::si {

constexpr size_t kTsPacketSize = 188;
constexpr uint8_t kTsSyncByte = 0x47;
constexpr uint32_t kPidCount = 8192;
/// With the three bytes that section_length does not count.
constexpr size_t kMaxSectionSize = 4096;

/// Bits of `DemuxSettings::mode`. The transport stream wins when both are set.
enum DemuxMode : uint32_t {
  kDemuxProgramStream = 1,
  kDemuxTransportStream = 2,
};

struct DemuxSettings {
  uint32_t mode = 0;
  void* owner = nullptr;  ///< The client's own; never read.
  uint8_t reserved[76] = {};
};

/// Bits of `DemuxFilterInfo::type`, of which the lowest counts. In a program stream the first two both deliver the
/// pieces of each unit, and `kDemuxFilterPes` delivers them less a private header.
enum DemuxFilterType : uint32_t {
  kDemuxFilterPacket = 1,     ///< Every packet, whole.
  kDemuxFilterPayload = 2,    ///< The payload of every packet that has one.
  kDemuxFilterPes = 4,        ///< PES data, with a `DemuxPesInfo` as the extra data.
  kDemuxFilterSection = 8,    ///< Complete sections. Their CRC is for the client to check.
  kDemuxFilterPcr = 16,       ///< Each PCR, as a uint64_t of 27 MHz ticks.
  kDemuxFilterPesStart = 32,  ///< A call without data wherever a PES packet starts.
};

/// The flags of a transport-stream delivery: mostly the packet's own header bits.
enum DemuxPacketFlags : uint32_t {
  kPacketDiscontinuity = 0x1,  ///< The continuity counter jumped, or this is the PID's first packet since a reset.
  kPacketPesHeaderError = 0x2,
  kPacketPriority = 0x20,
  kPacketUnitStart = 0x40,
  kPacketTransportError = 0x80,
  kPacketCounterMask = 0xF00,
  kPacketHasPayload = 0x1000,
  kPacketHasAdaptationField = 0x2000,
  kPacketScramblingMask = 0xC000,
  kPacketHasAdaptationExtension = 0x10000,
  kPacketHasPrivateData = 0x20000,
  kPacketSplicingPoint = 0x40000,
  kPacketHasOpcr = 0x80000,
  kPacketHasPcr = 0x100000,
  kPacketStreamPriority = 0x200000,
  kPacketRandomAccess = 0x400000,
  kPacketDiscontinuityIndicator = 0x800000,
  kPacketPesPriority = 0x1000000,
  kPacketHasEscr = 0x2000000,
  kPacketHasDts = 0x4000000,
  kPacketHasPts = 0x8000000,
};

/// The only flag of a program-stream delivery.
constexpr uint32_t kPsFirstPiece = 2;

/// Bits of `DemuxPesInfo::flags`.
enum DemuxPesFlags : uint32_t {
  kPesHasPts = 1,
  kPesHasDts = 2,
  kPesHasEscr = 4,
  kPesHasSubStreamId = 8,
};

/// A time stamp counts only when its flag is set: in `flags` for a program stream, else in the delivery's flags.
struct DemuxPesInfo {
  uint64_t pts = 0;            ///< 90 kHz.
  uint64_t dts = 0;            ///< 90 kHz.
  uint64_t escr = 0;           ///< 27 MHz.
  uint32_t packet_length = 0;  ///< Transport stream: PES_packet_length.
  uint32_t header_length = 0;  ///< Transport stream: the size of the optional header.
  uint8_t reserved[64] = {};
  uint32_t sub_stream_id = 0;  ///< Program stream: the first payload byte of private_stream_1.
  uint32_t flags = 0;          ///< Program stream.
};

/// Called on the pushing thread; the data is valid during the call only, and the result is ignored. `packet` is the
/// transport packet, the section, or the header of a program stream's unit; `length` counts the bytes of `payload`.
using DemuxFilterCallback = int32_t (*)(void* context, uint32_t pid, uint32_t flags, const uint8_t* packet,
                                        const uint8_t* payload, int32_t length, const void* extra,
                                        uint32_t extra_length);

struct DemuxFilterInfo {
  uint32_t type = 0;
  uint32_t pid = 0;  ///< In a program stream, the stream_id.
  DemuxFilterCallback callback = nullptr;
  void* context = nullptr;
  uint32_t sub_stream_id = 0;  ///< Program stream: must equal the unit's, which is 0 but in private_stream_1.
  uint32_t private_header_length = 0;  ///< Program stream: the bytes to skip, the sub-stream id among them.
  uint8_t reserved[64] = {};
};

static_assert(sizeof(DemuxPesInfo) == 104);
static_assert(sizeof(void*) != 4 || (sizeof(DemuxSettings) == 84 && sizeof(DemuxFilterInfo) == 88));

}  // namespace zvmp::si
