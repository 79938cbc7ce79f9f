// A DVB multiplex of any size, for the tests, the fuzz targets and the benchmarks of the EPG database.
#pragma once

#include <string>

#include "broadcast/descriptors.h"
#include "broadcast/multiplex.h"
#include "broadcast/tables.h"

namespace zvmp::test {

namespace air = broadcast;

constexpr uint16_t kOnid = 0x233A;
// Tests meet this number again in what the parser exports: service 2 gets the key 0x1004'0002,
// with the stream ID in the upper half, and a stream without a name is called "4100", which is
// 0x1004 in decimal.
constexpr uint16_t kTsid = 0x1004;

struct OnAir {
  uint16_t pid;
  air::Bytes section;
};
using Sections = std::vector<OnAir>;

// Takes the left side by value, so a caller that moves its list in, as Eits() does, appends
// without copying what it has gathered so far.
inline Sections operator+(Sections a, const Sections& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Sections On(uint16_t pid, const std::vector<air::Bytes>& sections) {
  Sections placed;
  for (const air::Bytes& section : sections) placed.push_back({pid, section});
  return placed;
}

inline air::Bytes Packets(const Sections& sections, air::Multiplex&& stream = {}) {
  for (const auto& [pid, section] : sections) stream.AddSection(pid, section);
  return stream.Take();
}

/// On 2026-03-01.
inline air::Time At(int hour, int minute = 0) { return air::MakeTime(2026, 3, 1, hour, minute); }

inline air::Eit::Event Titled(uint16_t id, air::Time start, int minutes, const std::string& title,
                              const std::string& text = {}) {
  return {id, start, std::chrono::minutes(minutes), air::ShortEventDescriptor("eng", title, text)};
}

/// The services are 1, 2, ... with the names "Service 1", ... and with channel numbers that run the other way.
struct DvbMultiplex {
  uint16_t services = 2;
  uint16_t events = 4;  ///< Each of five minutes, from midnight on.
  size_t text_size = 0;

  // Tests that write their own PAT rely on this rule: service 1 is on 0x101 and service 2 on
  // 0x102.
  static uint16_t PmtPid(int service) { return static_cast<uint16_t>(0x100 + service); }

  // Takes any programs and numbering, for tests that change a PAT or split it over sections. A
  // numbering is written as version, section number, last section number.
  static Sections Pat(const std::vector<air::Pat::Program>& programs, air::Numbering numbering = {}) {
    return {{air::kPatPid, Section(air::Pat{kTsid, programs}, numbering)}};
  }
  Sections Pat() const {
    std::vector<air::Pat::Program> programs;
    for (uint16_t id = 1; id <= services; ++id) programs.push_back({id, PmtPid(id)});
    return Pat(programs);
  }

  // The PMTs differ in their program number only; all name 0x200 and 0x201 for the streams.
  static air::Bytes Pmt(uint16_t id, air::Numbering numbering = {}) {
    return Section(air::Pmt{id, 0x200, {}, {{air::kAvcStream, 0x200}, {air::kAacStream, 0x201}}}, numbering);
  }
  Sections Pmts() const {
    Sections sections;
    for (uint16_t id = 1; id <= services; ++id) sections.push_back({PmtPid(id), Pmt(id)});
    return sections;
  }

  Sections Sdt() const {
    constexpr int kPerSection = 32;
    // Rounds up: 65 services give (65 + 31) / 32 = 3 sections, and no services give no section.
    // Every part starts with the same two IDs.
    std::vector<air::Sdt> parts((services + kPerSection - 1u) / kPerSection, {kTsid, kOnid});
    for (uint16_t id = 1; id <= services; ++id) {
      // Service IDs start at 1, so 32 is the last one in part 0 and 33 the first in part 1.
      parts[(id - 1u) / kPerSection].services.push_back(
          {id, air::ServiceDescriptor(air::kTelevisionService, "", "Service " + std::to_string(id))});
    }
    Sections sections;
    for (uint8_t i = 0; i < parts.size(); ++i) {
      sections.push_back({air::kSdtPid, Section(parts[i], {0, i, static_cast<uint8_t>(parts.size() - 1)})});
    }
    return sections;
  }

  /// The multiplex is listed after `others` other streams.
  Sections Nit(uint16_t others = 1) const {
    air::Nit nit{0x3001};
    // `others` has to stay below kTsid (4100), or one of these would have the ID of the multiplex
    // itself.
    for (uint16_t id = 1; id <= others; ++id) nit.transport_streams.push_back({id, kOnid});
    std::vector<air::LogicalChannel> channels;
    // An entry takes four bytes and a descriptor's length is one byte, so 63 entries (252 bytes)
    // are the most that fit. Services from 64 on get no number.
    for (uint16_t id = 1; id <= std::min<uint16_t>(services, 63); ++id)
      channels.push_back({id, static_cast<uint16_t>(100 - id)});
    nit.transport_streams.push_back({kTsid, kOnid, air::LogicalChannelDescriptor(channels)});
    return {{air::kNitPid, Section(nit)}};
  }

  // The events join without gaps, and the ID gives the start: event 12 begins at 01:00.
  air::Eit Events(uint16_t service) const {
    air::Eit eit{service, kTsid, kOnid};
    for (uint16_t i = 0; i < events; ++i) {
      const std::string title = "Programme " + std::to_string(i);
      eit.events.push_back(Titled(i, At(0) + std::chrono::minutes(5 * i), 5, title, std::string(text_size, 'x')));
    }
    return eit;
  }
  Sections Eits() const {
    Sections sections;
    for (uint16_t id = 1; id <= services; ++id) {
      air::Eit eit = Events(id);
      sections = std::move(sections) + On(air::kEitPid, air::ScheduleSections(eit));
      // Cuts the list down to events 0 and 1 as the present and the following one. It must come
      // after the schedule has been made from the full list; with `events` below 2 it would add
      // blank events.
      eit.events.resize(2);
      sections = std::move(sections) + On(air::kEitPid, air::PresentFollowingSections(eit));
    }
    return sections;
  }

  Sections Tables() const { return Pat() + Pmts() + Sdt() + Nit(); }
  // The events come last because the parser refuses event sections until it knows the stream.
  Sections All() const { return Tables() + Eits(); }
};

/// Service 0x0588 of a Japanese one-segment stream, with a logo and an emergency warning.
inline Sections OneSegmentMultiplex(const air::Bytes& logo) {
  constexpr uint16_t kId = 0x7FE1, kService = 0x0588;
  const air::Bytes stream =
      air::Join({air::TsInformationDescriptor(0, air::AribText(u"てれび")),
                 air::IsdbDeliverySystemDescriptor(1, {3312}), air::PartialReceptionDescriptor({kService})});
  // The 7 of the logo descriptor is the number that the CDT section below carries with the logo.
  const air::Sdt sdt{
      kId,
      kId,
      {{kService, air::Join({air::ServiceDescriptor(air::kDataService, "", air::AribText(u"わんせぐ")),
                             air::IndirectLogoDescriptor(7)})},
       {0x0408, air::ServiceDescriptor(air::kTelevisionService, "", "")}}};
  const air::Pmt pmt{
      kService,
      0x1FF,
      air::EmergencyInformationDescriptor(kService, true, true, {0x34D, 0xA5A}),
      {{air::kAvcStream, 0x181, air::Join({air::VideoDecodeControlDescriptor(6), air::AvcVideoDescriptor(66, 12)})},
       {air::kPrivatePesStream, 0x187,
        air::Join({air::DataComponentDescriptor(8, {0xAD}), air::StreamIdentifierDescriptor(0x87)})}}};
  const air::Bytes event =
      air::Join({air::ShortEventDescriptor("jpn", air::AribText(u"にゅうす")), air::ContentDescriptor({0x10, 0xE0}),
                 air::AudioComponentDescriptor(2, 0x83, "jpn", "eng"),
                 air::DataContentDescriptor(8, 0x87, air::Hex("01 3A 6A706E"), "jpn")});
  // There is no PAT in this list, so a reader has to know the PMT by its fixed PID.
  return {
      {air::kNitPid, Section(air::Nit{kId, {}, {{kId, kId, stream}}})},
      {air::kSdtPid, Section(sdt)},
      {air::kOneSegEitPid, Section(air::Eit{kService, kId, kId, {{1, At(19), std::chrono::minutes(30), event}}})},
      {air::kBitPid, Section(air::Bit{kId, {}, {{1}}})},
      {air::kCdtPid, Section(air::Cdt{0x22, kId, 5, 7, 1, logo}, {0, 5, 5})},
      {air::kOneSegPmtPid, Section(pmt)}};
}

/// Channel 7.1 is program 3 and source 9. Its EIT-0 is on `kAtscEitPid` and its ETT-0 on the next.
constexpr uint16_t kAtscEitPid = 0x1D00;
inline Sections AtscTables() {
  // Both channels have program number 3. Only `channel_tsid` tells that the second belongs to
  // another stream, so a reader that matches by program number alone may show channel 8 in place
  // of 7.1.
  const air::Vct vct{
      kTsid,
      {{u"KÉXP", 7, 1, 3, 9},
       {.short_name = u"Other", .major = 8, .program_number = 3, .source_id = 10, .channel_tsid = 1}}};
  return DvbMultiplex::Pat({{3, 0x30}}) +
         Sections{{0x30, DvbMultiplex::Pmt(3)},
                  {air::kPsipPid, Section(air::Mgt{{{air::Mgt::kTvct, air::kPsipPid},
                                                    {air::Mgt::kFirstEit, kAtscEitPid},
                                                    {air::Mgt::kFirstEventEtt, kAtscEitPid + 1}}})},
                  {air::kPsipPid, Section(vct)}};
}

}  // namespace zvmp::test
