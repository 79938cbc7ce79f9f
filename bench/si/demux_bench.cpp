/*
 * Measures the SI demultiplexer and its CRC-32 against simple yardsticks. A synthetic multiplex of
 * at least 64 MB is built once and shared; it is pushed through section filters whose callback
 * counts sections, and the time is set beside a memcpy of the same bytes. A separate run counts
 * the allocations of one push. The CRC is timed beside a byte-wise table and ISA-L, over mixed
 * section sizes and over sections of one size laid end to end.
 */
#include <isa-l/crc.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "broadcast/descriptors.h"
#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "si/demux/ts_demux.h"
#include "si/sidecoder/crc32.h"
#include "support/allocations.h"
#include "support/ratio.h"

namespace zvmp::si {
namespace {

using namespace broadcast;

constexpr size_t kStreamSize = 64 << 20;
constexpr uint16_t kServiceCount = 6;
constexpr uint16_t kFirstPmtPid = 0x100;
constexpr uint16_t kFirstVideoPid = 0x200;

// Six services, with one packet in thirty carrying tables: more than a real multiplex spends on them.
const Bytes& Stream() {
  // Built on the first call and kept for the whole run. Callers fetch it before they time or
  // count, or the building would end up in their figure.
  static const Bytes stream = [] {
    const Bytes frame = PesPacket(kVideoStreamId, Bytes(40'000, 0x55), {.pts = 0});
    const Eit::Event event{1, MakeTime(2024, 1, 1), Duration(1800),
                           ShortEventDescriptor("eng", "Title", Bytes(200, 'x'))};
    Multiplex multiplex;
    // Whole rounds of all six services are added, so the stream ends somewhat above 64 MB.
    while (multiplex.Size() < kStreamSize) {
      multiplex.AddSection(kPatPid, Section(Pat{1, {{1, kFirstPmtPid}}}))
          .AddSection(kSdtPid, Section(Sdt{1, 1, {{1}}}));
      for (uint16_t i = 0; i < kServiceCount; ++i) {
        multiplex.AddSection(kFirstPmtPid + i, Section(Pmt{i}));
        multiplex.AddSection(kEitPid, Section(Eit{i, 1, 1, {event, event, event, event}}));
        // A frame of 40,000 bytes fills about 218 packets, against a handful for the service's
        // tables.
        multiplex.AddPes(kFirstVideoPid + i, frame, {.pcr = 0});
      }
    }
    return multiplex.Take();
  }();
  return stream;
}

// The filters keep the address of the counter, so it must outlive the demultiplexer. Callers
// declare it first for that reason.
TsDemuxPtr MakeSiDemux(size_t& sections) {
  TsDemuxPtr demux = CreateTsDemux();
  const DemuxSettings settings{.mode = kDemuxTransportStream};
  ConfigureTsDemux(demux.get(), &settings);
  // The comma expression counts the section and returns 0. The trailing auto... takes the
  // callback's other arguments, which aren't needed.
  const DemuxFilterCallback count = [](void* context, auto...) { return ++*static_cast<size_t*>(context), 0; };
  // No filter asks for the video PIDs, so most of the stream is there to be passed over. The NIT
  // and time filters get nothing from this stream.
  std::vector<uint16_t> pids = {kPatPid, kNitPid, kSdtPid, kEitPid, kTimePid};
  for (uint16_t i = 0; i < kServiceCount; ++i) pids.push_back(kFirstPmtPid + i);
  for (const uint16_t pid : pids) {
    const DemuxFilterInfo info{kDemuxFilterSection, pid, count, &sections};
    AddTsDemuxFilter(demux.get(), &info);
  }
  return demux;
}

void Demultiplex(benchmark::State& state) {
  size_t sections = 0;
  const TsDemuxPtr demux = MakeSiDemux(sections);
  const Bytes& stream = Stream();
  for (auto _ : state) PushTsDemuxData(demux.get(), stream);
  // Without this check a demultiplexer that dropped everything would look very fast.
  if (sections == 0) state.SkipWithError("no section was delivered");
}

void Copy(benchmark::State& state) {
  Bytes copy = Stream();
  for (auto _ : state) {
    std::memcpy(copy.data(), Stream().data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler take the copy as read, so that it can't drop the memcpy.
    benchmark::ClobberMemory();
  }
}

double AllocationsWhilePushing() {
  size_t sections = 0;
  const TsDemuxPtr demux = MakeSiDemux(sections);
  const Bytes& stream = Stream();
  // The demultiplexer is new and gets no warm-up push, so buffers that it sets up on first use
  // would count too.
  const size_t before = bench::allocations;
  PushTsDemuxData(demux.get(), stream);
  return static_cast<double>(bench::allocations - before);
}

// The CRC of MPEG-2: it starts from all ones, takes the highest bit first and doesn't invert the
// result. An empty span gives 0xFFFFFFFF.
uint32_t BytewiseCrc32(ByteSpan bytes) {
  static constexpr auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
      table[byte] = byte << 24;
      // The top bit, 0 or 1, times the polynomial stands in for a branch. For byte 1, seven shifts
      // take 0x01000000 to 0x80000000, and the eighth leaves 0x04C11DB7.
      for (int bit = 0; bit < 8; ++bit) table[byte] = table[byte] << 1 ^ (table[byte] >> 31) * 0x04C11DB7;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) crc = crc << 8 ^ kTable[crc >> 24 ^ byte];
  return crc;
}

// Over sections of many sizes, so that their odd ends count too.
template <auto kCrc>
void CheckSections(benchmark::State& state) {
  Bytes section(kMaxSectionSize);
  for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * i / 7);
  for (auto _ : state) {
    // The sizes 16, 117, 218 and so on leave 0, 5, 10 and so on when divided by 16, so the tail
    // after the last full vector keeps changing.
    for (size_t size = 16; size <= section.size(); size += 101) {
      benchmark::DoNotOptimize(section.data());
      benchmark::DoNotOptimize(kCrc(ByteSpan(section).first(size)));
    }
  }
}

// ISA-L's CRC starts from the complement of its seed and complements its result.
uint32_t IsalCrc32(ByteSpan bytes) { return ~crc32_ieee(0, bytes.data(), bytes.size()); }

// Sections of one size laid end to end over 64 KB, as a busy multiplex brings them.
template <auto kCrc, size_t kSectionSize>
void CheckSectionsOf(benchmark::State& state) {
  constexpr size_t kSpan = 64 << 10;
  Bytes sections(kSpan);
  for (size_t i = 0; i < sections.size(); ++i) sections[i] = static_cast<uint8_t>(i * i / 7);
  // Guards the comparison with ISA-L: two different CRCs would make the ratio meaningless. For
  // SiCrc32 itself it holds trivially.
  if (kCrc(ByteSpan(sections).first(kSectionSize)) != SiCrc32(ByteSpan(sections).first(kSectionSize))) {
    return state.SkipWithError("not the CRC of MPEG-2");
  }
  for (auto _ : state) {
    // Only whole sections are checked: 348 of 188 bytes, with 112 bytes left over, or exactly 16
    // of 4,096.
    for (size_t start = 0; start + kSectionSize <= sections.size(); start += kSectionSize) {
      benchmark::DoNotOptimize(sections.data());
      benchmark::DoNotOptimize(kCrc(ByteSpan(sections).subspan(start, kSectionSize)));
    }
  }
}

ZVMP_RATIO("Demultiplexing 64 MB with the SI filters / memcpy", Demultiplex, Copy, 1.25);
ZVMP_FIGURE("Allocations while demultiplexing 64 MB", AllocationsWhilePushing, 0);
ZVMP_RATIO("CRC-32 / byte-wise table", CheckSections<SiCrc32>, CheckSections<BytewiseCrc32>, 0.25);
ZVMP_RATIO("CRC-32 of 188-byte sections / ISA-L", CheckSectionsOf<SiCrc32, 188>, CheckSectionsOf<IsalCrc32, 188>,
           1.25);
ZVMP_RATIO("CRC-32 of 4 KB sections / ISA-L", CheckSectionsOf<SiCrc32, 4096>, CheckSectionsOf<IsalCrc32, 4096>,
           1.25);

}  // namespace
}  // namespace zvmp::si
