/*
 * Builds a programme guide from a transport stream with libdvbpsi and iconv, as a counterpart to
 * measure against. Push hands each packet to the decoder of its PID, and libdvbpsi calls back into
 * that decoder, within the same call, when a table or section is complete. The PAT adds decoders
 * for the PMTs while the stream runs. EIT sections are read one by one into events, whose texts go
 * through a cache of iconv converters.
 */
#include "dvbpsi_guide.h"

#include <bitset>
#include <cstdbool>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <utility>

// clang-format off: libdvbpsi's headers need this order.
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/tot.h>
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_50.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_55.h>
// clang-format on

namespace zvmp::bench {
namespace {

constexpr size_t kPacketSize = 188;
constexpr uint16_t kPatPid = 0x00;
constexpr uint16_t kNitPid = 0x10;
constexpr uint16_t kSdtPid = 0x11;
constexpr uint16_t kEitPid = 0x12;
constexpr uint16_t kTimePid = 0x14;
constexpr uint8_t kNitActual = 0x40;
constexpr uint8_t kSdtActual = 0x42;
constexpr uint8_t kEitActual = 0x4E;
constexpr uint8_t kEitScheduleFirst = 0x50;
constexpr uint8_t kEitScheduleLast = 0x5F;
constexpr uint8_t kTdt = 0x70;
constexpr uint8_t kTot = 0x73;

constexpr uint8_t kNetworkNameTag = 0x40;
constexpr uint8_t kServiceTag = 0x48;
constexpr uint8_t kShortEventTag = 0x4D;
constexpr uint8_t kExtendedEventTag = 0x4E;
constexpr uint8_t kComponentTag = 0x50;
constexpr uint8_t kContentTag = 0x54;
constexpr uint8_t kParentalRatingTag = 0x55;

constexpr size_t kMostSectionSize = 4096;
/// From the end of the long section header to the first event: transport_stream_id to last_table_id.
constexpr size_t kEitHeadAfterHeader = 6;
// The event_id takes 2 bytes, the start 5, the duration 3, and the status bits with the loop
// length 2. It is signed so that it compares cleanly with pointer differences.
constexpr ptrdiff_t kEventHeadSize = 12;

/// Room for the longest text that descriptors of 255 bytes give, joined.
constexpr size_t kMostUnits = 4096;

template <typename Visit>
void ForEach(dvbpsi_descriptor_t* descriptor, Visit visit) {
  // The next pointer is read after the visit, so a visitor must not free the descriptor. An empty
  // list is a null pointer and visits nothing.
  for (; descriptor != nullptr; descriptor = descriptor->p_next) visit(descriptor);
}

bool IsActualEit(uint8_t table_id) {
  // 0x4F and 0x60 to 0x6F, the tables about other transport streams, are left out.
  return table_id == kEitActual || (table_id >= kEitScheduleFirst && table_id <= kEitScheduleLast);
}

}  // namespace

// EN 300 468, table A.3, in the names that iconv gives the character sets.
std::u16string IconvTexts::Convert(const uint8_t* bytes, size_t size) {
  // Stands for text without a selector, and also for selectors not matched below, whose first byte
  // is then skipped.
  std::string charset = "ISO_6937";
  if (size > 0 && bytes[0] < 0x20) {
    const uint8_t selector = bytes[0];
    size_t skip = 1;
    if (selector >= 0x01 && selector <= 0x0B) {
      // Selector 0x01 gives ISO-8859-5 and 0x0B gives ISO-8859-15.
      charset = "ISO-8859-" + std::to_string(selector + 4);
    } else if (selector == 0x10 && size >= 3) {
      // The three-byte form has the part number in its last byte: 0x10 0x00 0x02 is ISO-8859-2.
      charset = "ISO-8859-" + std::to_string(bytes[2]);
      skip = 3;
    } else if (selector == 0x11 || selector == 0x14) {
      charset = "UTF-16BE";
    } else if (selector == 0x15) {
      charset = "UTF-8";
    }
    bytes += skip;
    size -= std::min(skip, size);
  }
  char16_t units[kMostUnits];
  // iconv wants a pointer to non-const input, though it only reads from it.
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  char* out = reinterpret_cast<char*>(units);
  size_t in_left = size, out_left = sizeof(units);
  const iconv_t converter = Open(charset);
  // iconv moves both pointers on as far as it gets, so after an error the loop goes on from the
  // offending byte.
  while (in_left > 0 && iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
    // A full output buffer, E2BIG, ends here too: the text is cut and what has been converted is
    // kept.
    if (errno != EILSEQ && errno != EINVAL) break;
    ++in;  // What the character set lacks is dropped.
    --in_left;
  }
  // The size is how far iconv has moved the output pointer, in units and not in bytes.
  return {units, static_cast<size_t>(reinterpret_cast<char16_t*>(out) - units)};
}

// Opening a converter is costly next to converting a short text, so each character set is opened
// once and closed in the destructor. A converter holds state, so two threads must not convert
// through the same object at once.
iconv_t IconvTexts::Open(const std::string& charset) {
  const auto found = converters_.find(charset);
  if (found != converters_.end()) return found->second;
  // Naming the byte order keeps iconv from putting a byte order mark in front of each text.
  const iconv_t converter = iconv_open("UTF-16LE", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv lacks " + charset);
  return converters_[charset] = converter;
}

IconvTexts::~IconvTexts() {
  for (const auto& [charset, converter] : converters_) iconv_close(converter);
}

/// One PID's handle, with the decoders attached to it.
struct DvbPsiGuide::Decoder {
  enum class Kind { kPat, kPmt, kTables, kEvents };

  Decoder(DvbPsiGuide& guide, Kind kind, uint16_t program_number = 0)
      : guide(guide), handle(dvbpsi_new(nullptr, DVBPSI_MSG_NONE)), kind(kind) {
    switch (kind) {
      case Kind::kPat: dvbpsi_pat_attach(handle, OnPat, this); break;
      case Kind::kPmt: dvbpsi_pmt_attach(handle, program_number, OnPmt, this); break;
      case Kind::kTables: dvbpsi_AttachDemux(handle, OnNewTable, this); break;
      case Kind::kEvents:
        // Set up by hand in place of an attach call, so that libdvbpsi still gathers packets into
        // sections but gives each one straight to OnEitSection. That function finds this object
        // through p_sys, as it gets no context argument.
        handle->p_decoder = static_cast<dvbpsi_decoder_t*>(
            dvbpsi_decoder_new(OnEitSection, kMostSectionSize, true, sizeof(dvbpsi_decoder_t)));
        handle->p_sys = this;
        break;
    }
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    switch (kind) {
      case Kind::kPat: dvbpsi_pat_detach(handle); break;
      case Kind::kPmt: dvbpsi_pmt_detach(handle); break;
      case Kind::kTables: dvbpsi_DetachDemux(handle); break;
      // The pointer is cleared as the decoder is deleted, so that dvbpsi_delete below finds no
      // freed decoder in the handle.
      case Kind::kEvents: dvbpsi_decoder_delete(std::exchange(handle->p_decoder, nullptr)); break;
    }
    dvbpsi_delete(handle);
  }

  // Called for a sub-table that has no decoder yet. Those not named here get none, so tables about
  // other transport streams cost little more than their gathering. The context handed on is the
  // Decoder.
  static void OnNewTable(dvbpsi_t* handle, uint8_t table_id, uint16_t extension, void* context) {
    if (table_id == kNitActual) dvbpsi_nit_attach(handle, table_id, extension, OnNit, context);
    if (table_id == kSdtActual) dvbpsi_sdt_attach(handle, table_id, extension, OnSdt, context);
    if (table_id == kTdt || table_id == kTot) dvbpsi_tot_attach(handle, table_id, extension, OnTot, context);
  }

  static void OnPat(void* context, dvbpsi_pat_t* pat) {
    auto* decoder = static_cast<Decoder*>(context);
    for (const dvbpsi_pat_program_t* program = pat->p_first_program; program; program = program->p_next) {
      // Program number 0 gives the PID of the network information, not a PMT.
      if (program->i_number != 0) decoder->guide.AddPmt(program->i_pid, program->i_number);
    }
    // The callback owns the table it is given, here and in the other callbacks, and must delete
    // it.
    dvbpsi_pat_delete(pat);
  }

  // The PMT is decoded in full and then dropped: the guide takes nothing from it.
  static void OnPmt(void*, dvbpsi_pmt_t* pmt) { dvbpsi_pmt_delete(pmt); }

  static void OnNit(void* context, dvbpsi_nit_t* nit) {
    ForEach(nit->p_first_descriptor, [context](dvbpsi_descriptor_t* descriptor) {
      if (descriptor->i_tag != kNetworkNameTag) return;
      // What is decoded belongs to the descriptor and goes with the table, so the name must be
      // taken before the delete below. A descriptor that can't be decoded is passed over.
      if (const auto* name = dvbpsi_DecodeNetworkNameDr(descriptor))
        static_cast<Decoder*>(context)->guide.TakeNetworkName(name->i_name_byte, name->i_name_length);
    });
    dvbpsi_nit_delete(nit);
  }

  static void OnSdt(void* context, dvbpsi_sdt_t* sdt) {
    for (dvbpsi_sdt_service_t* service = sdt->p_first_service; service; service = service->p_next) {
      ForEach(service->p_first_descriptor, [context](dvbpsi_descriptor_t* descriptor) {
        if (descriptor->i_tag != kServiceTag) return;
        if (const auto* named = dvbpsi_DecodeServiceDr(descriptor))
          static_cast<Decoder*>(context)->guide.TakeServiceName(named->i_service_name,
                                                                named->i_service_name_length);
      });
    }
    dvbpsi_sdt_delete(sdt);
  }

  // libdvbpsi's EIT decoder hands over a sub-table once all its sections have come, which a schedule's seldom
  // do within a capture. So each new section is read as it comes, by libdvbpsi's descriptor decoders.
  static void OnEitSection(dvbpsi_t* handle, dvbpsi_psi_section_t* section) {
    auto* decoder = static_cast<Decoder*>(handle->p_sys);
    // The section's CRC has been checked.
    if (IsActualEit(section->i_table_id) && decoder->IsNew(*section))
      decoder->guide.TakeEvents(section->i_extension, section->p_payload_start + kEitHeadAfterHeader,
                                section->p_payload_end);
    // Sections that are repeated or of no interest are freed here as well.
    dvbpsi_DeletePSISections(section);
  }

  // Answers whether this section has not been seen in the current version of its sub-table, and
  // marks it as seen. Sections 0, 1, 0 of version 3 give true, true, false; section 0 of version 4
  // is new again.
  bool IsNew(const dvbpsi_psi_section_t& section) {
    const uint32_t table = uint32_t{section.i_table_id} << 16 | section.i_extension;
    auto& [version, seen] = sections[table];
    // The version is stored plus one, so that the 0 of a fresh entry differs from version 0. A
    // change of version forgets all section numbers seen before.
    if (version != section.i_version + 1) seen.reset();
    version = section.i_version + 1;
    if (seen[section.i_number]) return false;
    seen.set(section.i_number);
    return true;
  }

  static void OnTot(void*, dvbpsi_tot_t* tot) { dvbpsi_tot_delete(tot); }

  DvbPsiGuide& guide;
  dvbpsi_t* const handle;
  const Kind kind;
  std::unordered_map<uint32_t, std::pair<int, std::bitset<256>>> sections;  // By table_id and service_id.
};

DvbPsiGuide::DvbPsiGuide(IconvTexts& texts) : texts_(texts) {
  decoders_[kPatPid] = std::make_unique<Decoder>(*this, Decoder::Kind::kPat);
  // These PIDs can carry several kinds of table, so they get a demultiplexer that attaches a
  // decoder for each sub-table, unlike the PAT's.
  for (const uint16_t pid : {kNitPid, kSdtPid, kTimePid})
    decoders_[pid] = std::make_unique<Decoder>(*this, Decoder::Kind::kTables);
  decoders_[kEitPid] = std::make_unique<Decoder>(*this, Decoder::Kind::kEvents);
}

// Defined here, where Decoder is complete, as deleting one needs its full definition.
DvbPsiGuide::~DvbPsiGuide() = default;

void DvbPsiGuide::Push(ByteSpan packets) {
  // The span must start at a packet border. A tail shorter than a packet is dropped and not kept
  // for the next call: of 1,000 bytes, 5 packets are read and 60 bytes ignored.
  for (size_t at = 0; at + kPacketSize <= packets.size(); at += kPacketSize) {
    uint8_t* packet = const_cast<uint8_t*>(packets.data() + at);
    // The PID has 13 bits, so the three flags above it are masked off: bytes 0x40 0x12 give PID
    // 0x12.
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    // A PAT may add decoders to the map during the push. The handle is read before the call and
    // the iterator isn't used after it, so an insertion can do no harm.
    if (const auto found = decoders_.find(pid); found != decoders_.end())
      dvbpsi_packet_push(found->second->handle, packet);
  }
}

void DvbPsiGuide::AddPmt(uint16_t pid, uint16_t program_number) {
  // The PAT may come again with the same programs. A decoder in place is kept, as replacing it
  // would lose what it has gathered; if two programs share a PID, the first one stays.
  if (!decoders_.contains(pid))
    decoders_[pid] = std::make_unique<Decoder>(*this, Decoder::Kind::kPmt, program_number);
}

// EN 300 468, 5.2.4.
void DvbPsiGuide::TakeEvents(uint16_t service_id, const uint8_t* at, const uint8_t* end) {
  while (end - at >= kEventHeadSize) {
    // The upper four bits are the running status and the scrambling flag: 0x80 0x25 is a length of
    // 37.
    const size_t loop_length = (at[10] & 0x0F) << 8 | at[11];
    // A loop that runs past the section ends the reading, and the events before it stay in the
    // guide.
    if (loop_length > static_cast<size_t>(end - at - kEventHeadSize)) return;
    // The times stay as broadcast: the start is a 16-bit day number followed by six BCD digits,
    // and the duration is six BCD digits, so 1 h 30 min is 0x013000 and not 5,400. The reference
    // holds until the next event is added, which is after its descriptors are taken.
    DvbPsiEvent& event = events_.emplace_back(DvbPsiEvent{
        .service_id = service_id,
        .event_id = static_cast<uint16_t>(at[0] << 8 | at[1]),
        .start = uint64_t{at[2]} << 32 | uint64_t{at[3]} << 24 | uint64_t{at[4]} << 16 | at[5] << 8 | at[6],
        .duration = static_cast<uint32_t>(at[7] << 16 | at[8] << 8 | at[9])});
    at += kEventHeadSize;
    const uint8_t* const loop_end = at + loop_length;
    dvbpsi_descriptor_t* first = nullptr;
    // Points to the link to fill next, so the list keeps the order of the broadcast and the first
    // entry needs no special case.
    dvbpsi_descriptor_t** next = &first;
    // A descriptor is taken only if its two-byte head and its whole body lie within the loop; the
    // first that doesn't fit ends the list.
    for (const uint8_t* descriptor = at; loop_end - descriptor >= 2 && descriptor[1] <= loop_end - descriptor - 2;
         descriptor += 2 + descriptor[1]) {
      *next = dvbpsi_NewDescriptor(descriptor[0], descriptor[1], const_cast<uint8_t*>(descriptor) + 2);
      next = &(*next)->p_next;
    }
    at = loop_end;
    // The texts are converted into the event's own strings here, so the list can be freed right
    // after.
    TakeDescriptors(event, first);
    dvbpsi_DeleteDescriptors(first);
  }
}

void DvbPsiGuide::TakeDescriptors(DvbPsiEvent& taken, void* descriptors) {
  ForEach(static_cast<dvbpsi_descriptor_t*>(descriptors), [&](dvbpsi_descriptor_t* descriptor) {
    switch (descriptor->i_tag) {
      case kShortEventTag:
        // The first short event descriptor with a title wins; later ones, for instance in other
        // languages, don't replace it.
        if (const auto* title = dvbpsi_DecodeShortEventDr(descriptor); title && taken.title.empty()) {
          taken.title = texts_.Convert(title->i_event_name, title->i_event_name_length);
          taken.short_text = texts_.Convert(title->i_text, title->i_text_length);
        }
        break;
      case kExtendedEventTag:
        // A long text is spread over several descriptors, and its pieces are joined in the order
        // they come.
        if (const auto* piece = dvbpsi_DecodeExtendedEventDr(descriptor))
          taken.extended_text += texts_.Convert(piece->i_text, piece->i_text_length);
        break;
      case kComponentTag:
        if (const auto* component = dvbpsi_DecodeComponentDr(descriptor))
          taken.component_texts.push_back(texts_.Convert(component->i_text, component->i_text_length));
        break;
      case kContentTag:
        // Only the first entry counts, with its type in the high byte: type 0x14 and user byte
        // 0x00 give 0x1400. A later content descriptor would replace it.
        if (const auto* content = dvbpsi_DecodeContentDr(descriptor); content && content->i_contents_number > 0)
          taken.content = content->p_content[0].i_type << 8 | content->p_content[0].i_user_byte;
        break;
      case kParentalRatingTag:
        // Takes the rating of the first country listed, whichever it is.
        if (const auto* rating = dvbpsi_DecodeParentalRatingDr(descriptor); rating && rating->i_ratings_number > 0)
          taken.rating = rating->p_parental_rating[0].i_rating;
        break;
    }
  });
}

}  // namespace zvmp::bench
