/*
 * Tests the playing of captures from files, from the parsers up to whole devices. Helpers build
 * transport streams and pcap files byte by byte, so the time and place of a packet are known. The
 * first tests read a TsCapture up to stream times they choose, with no clock running, or hand
 * bytes straight to ParsePcap. The fixture's tests put files in a folder named in the environment,
 * reach them through a device or the tuner itself, and wait for reports and data. There a file
 * must exist before the scan or tune that looks for it.
 */
#include <atomic>
#include <cstdlib>

#include "file_tuner/pcap.h"
#include "file_tuner/ts_capture.h"
#include "file_tuner/ts_tuner.h"
#include "framework/time_span.h"
#include "source_fixture.h"
#include "support/files.h"
#include "support/heard_lines.h"

namespace zvmp::test {
namespace {

using namespace std::chrono_literals;
using enum DeviceScanEvent;
using file_tuner::StreamTime;
using file_tuner::TsCapture;
using testing::ElementsAre;

constexpr uint32_t kLiveDvbt = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBT;
constexpr uint32_t kStoredTs = SOURCE_DELIVERY_STORED | SOURCE_TYPE_GENERIC_TS;

// Ten packets for each clock reference, which are 100 ms apart.
Bytes TimedStream(size_t references, uint64_t first_base = 0) {
  Bytes stream = Packets({0x100}, 10 * references);
  for (size_t i = 0; i < references; ++i) {
    // The clock's base counts at 90 kHz, so 9000 is 100 ms, and the mask keeps its 33 bits. In the
    // six-byte field 6 reserved bits and a 9-bit extension follow the base, hence the shift by 15.
    const uint64_t pcr = ((first_base + i * 9000) & 0x1FFFFFFFF) << 15;
    uint8_t* const packet = &stream[10 * i * kPacket];
    // Announces an adaptation field of 7 bytes before the payload: one of flags, with the clock
    // reference's set, and the six written below.
    std::ranges::copy(Bytes{0x30, 7, 0x10}, packet + 3);
    for (int byte = 0; byte < 6; ++byte) packet[6 + byte] = static_cast<uint8_t>(pcr >> (40 - 8 * byte));
  }
  return stream;
}

void PutNumber(Bytes& to, uint32_t number, int size, bool big_endian = true) {
  for (int i = 0; i < size; ++i) to.push_back(static_cast<uint8_t>(number >> 8 * (big_endian ? size - 1 - i : i)));
}

// To 224.0.23.14.
Bytes UdpPacket(uint16_t port, const Bytes& payload, uint8_t protocol = 17, uint8_t fragment = 0) {
  // An IPv4 header of 20 bytes, then the UDP source port. Total length and checksum stay zero, so
  // the UDP length below is what tells the size of the datagram. A fragment of 0x20 says that more
  // fragments follow.
  Bytes ip = {0x45, 0, 0, 0, 0, 0, fragment, 0, 1, protocol, 0, 0, 10, 0, 0, 1, 224, 0, 23, 14, 0, 9};
  PutNumber(ip, port, 2);
  PutNumber(ip, static_cast<uint32_t>(8 + payload.size()) << 16, 4);
  Append(ip, payload);
  return ip;
}

// The packets are 10 ms apart.
Bytes Pcap(const std::vector<Bytes>& packets, bool ethernet = true, bool big_endian = false) {
  Bytes file;
  // The version, 2.4, is two 16-bit fields written as one word, so its halves change places with
  // the byte order: 0x40002 in little-endian order gives the bytes 2, 0, 4, 0. The last word is
  // the link type, Ethernet or bare IP.
  for (const uint32_t word :
       {0xA1B2C3D4u, big_endian ? 0x20004u : 0x40002u, 0u, 0u, 65535u, ethernet ? 1u : 101u}) {
    PutNumber(file, word, 4, big_endian);
  }
  // Grows before it is used, so the first packet is stamped 10 ms. The seconds stay fixed, which
  // holds for fewer than 100 packets.
  uint32_t microseconds = 0;
  for (const Bytes& packet : packets) {
    Bytes frame = ethernet ? Bytes{1, 0, 0x5E, 0, 23, 14, 2, 0, 0, 0, 0, 1, 0x08, 0x00} : Bytes();
    Append(frame, packet);
    const auto size = static_cast<uint32_t>(frame.size());
    for (const uint32_t word : {1700000000u, microseconds += 10000, size, size})
      PutNumber(file, word, 4, big_endian);
    Append(file, frame);
  }
  return file;
}

// The clock starts 20000 ticks below its highest value and wraps before the fourth reference,
// whose base is 6999. Twenty references span 1.9 s; the 2 s expected include the ten packets from
// the last one on.
TEST(TsCapture, FollowsTheClockReferencesAcrossTheirWrapAndALoop) {
  const TempFolder folder;
  // Three stray bytes, one of them a false sync byte, so a lone 0x47 is not enough to find the
  // first packet.
  Bytes file = {0x00, 0x47, 0x11};
  Append(file, TimedStream(20, 0x1FFFFFFFF - 20000));
  WriteFile(folder / "a.ts", file);
  auto capture = TsCapture::Open((folder / "a.ts").string());
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->Duration(), 2s);

  Bytes buffer(512 * kPacket);
  // The time is a limit: fifty packets of 10 ms end at 500 ms, and the next would end at 510.
  EXPECT_EQ(capture->Read(buffer, 505ms), 50 * kPacket);
  EXPECT_TRUE(std::equal(file.begin() + 3, file.begin() + 3 + 50 * kPacket, buffer.begin()));
  EXPECT_EQ(capture->Position(), 500ms);
  // Zero bytes can also mean that nothing is due yet; AtEnd tells this from the end of the file.
  EXPECT_EQ(capture->Read(buffer, 505ms), 0u);
  EXPECT_FALSE(capture->AtEnd());
  EXPECT_EQ(capture->Read(buffer, 1h), 150 * kPacket);
  EXPECT_EQ(capture->Read(buffer, 1h), 0u);
  EXPECT_TRUE(capture->AtEnd());
  // Seek moves the place in the file, not the time that Read counts by. Of the 2305 ms the first
  // pass used 2000, and the other 305 give 30 packets.
  capture->Seek(0s);
  EXPECT_EQ(capture->Read(buffer, 2305ms), 30 * kPacket);
}

// Each packet in the frame of a capture of that period: after a time code, or before parity bytes.
Bytes Framed(ByteSpan packets, size_t period, uint32_t first_time_code = 0) {
  Bytes framed;
  for (size_t at = 0; at < packets.size(); at += kPacket) {
    const auto number = static_cast<uint32_t>(at / kPacket);
    if (period == 192) PutNumber(framed, first_time_code + number, 4);
    Append(framed, packets.subspan(at, kPacket));
    // The parity bytes all hold the packet's number. Behind packet 71 that is 0x47, so sixteen
    // false sync bytes stand right before the next packet.
    if (period == 204) framed.resize(framed.size() + 16, static_cast<uint8_t>(number));
  }
  return framed;
}

TEST(TsCapture, IsNotMisledByASplice) {
  const TempFolder folder;
  // 900,000,000 ticks are 10,000 s, from where the clock falls back to 0. Taken for a wrap, that
  // would be a step of more than 23 hours; expected are the 2 s that 200 packets last.
  Bytes file = TimedStream(10, 900'000'000);
  Append(file, TimedStream(10));
  WriteFile(folder / "a.ts", file);
  auto capture = TsCapture::Open((folder / "a.ts").string());
  EXPECT_EQ(capture->Duration(), 2s);
  Bytes buffer(512 * kPacket);
  EXPECT_EQ(capture->Read(buffer, 1505ms), 150 * kPacket);
}

TEST(TsCapture, PlaysAStreamWithoutAClockAtAFixedRateAndRefusesWhatIsNone) {
  const TempFolder folder;
  WriteFile(folder / "a.ts", Packets({0x11}, 500));
  Bytes buffer(512 * kPacket);
  // Without references time goes by bytes: 50,000 in 100 ms, cut down to 265 whole packets, or
  // 49,820 bytes. The file and the buffer both hold more.
  EXPECT_EQ(TsCapture::Open((folder / "a.ts").string())->Read(buffer, 100ms), 50'000 / kPacket * kPacket);

  WriteFile(folder / "text.ts", std::string(5000, 'x'));
  WriteFile(folder / "empty.ts", "");
  for (const char* name : {"text.ts", "empty.ts", "missing.ts", "."}) {
    EXPECT_FALSE(TsCapture::Open((folder / name).string())) << name;
  }
}

TEST(TsCapture, GivesPlainPacketsOfCapturesWithTimeCodesOrParityAndFollowsAChangeOfPeriod) {
  const TempFolder folder;
  const Bytes stream = TimedStream(30);
  const ByteSpan thirds[] = {ByteSpan(stream).first(100 * kPacket),
                             ByteSpan(stream).subspan(100 * kPacket, 100 * kPacket),
                             ByteSpan(stream).subspan(200 * kPacket)};
  // From 204 to 192, parity and a time code meet, so 16 + 4 = 20 bytes lie between two packets,
  // which is the bound on the skipped bytes below. The other joints leave nothing between packets.
  const struct {
    std::vector<size_t> periods;  // One for each third of the stream.
  } cases[] = {{{188, 188, 188}}, {{192, 192, 192}}, {{204, 204, 204}}, {{188, 204, 192}}, {{204, 192, 188}}};
  for (const auto& [periods] : cases) {
    Bytes file;
    for (size_t third = 0; third < 3; ++third) Append(file, Framed(thirds[third], periods[third]));
    WriteFile(folder / "a.ts", file);
    auto capture = TsCapture::Open((folder / "a.ts").string());
    ASSERT_TRUE(capture) << periods[0];
    EXPECT_EQ(capture->PacketPeriod(), periods[0]);
    if (periods[1] == periods[0]) {
      EXPECT_EQ(capture->Duration(), 3s) << periods[0];
    }
    Bytes buffer(512 * kPacket);
    EXPECT_EQ(capture->Read(buffer, 1h), 300 * kPacket) << periods[0] << periods[1] << periods[2];
    EXPECT_TRUE(std::ranges::equal(ByteSpan(buffer).first(300 * kPacket), stream));
    EXPECT_EQ(capture->PacketPeriod(), periods[2]);
    EXPECT_EQ(capture->Read(buffer, 1h), 0u);
    EXPECT_TRUE(capture->AtEnd());
    // Only what a change of period leaves between two packets is passed over.
    EXPECT_LE(capture->SkippedBytes(), 20u);
  }
}

// Damages packets 3, 8, 13 and so on to 98, and expects the other 80 from a single Read. The clock
// references are in packets 0, 10, 20 and on, which stay whole.
TEST(TsCapture, PassesOverAPacketWithoutItsSyncByteAndReadsOnAtOnce) {
  const TempFolder folder;
  // Copy permission bits 01 and an arrival time whose top bits are 7 make time codes that begin like a packet, for
  // the 0.6 s until those bits change.
  constexpr uint32_t kTimeCodeLikeASyncByte = 0x47'00'00'00;
  // In the last case bytes 0 and 4 of a frame are both 0x47 and both repeat after 192 bytes, so
  // the distance alone does not tell where a packet begins.
  const struct {
    size_t period;
    uint32_t first_time_code;
  } cases[] = {{188, 0}, {192, 0}, {204, 0}, {192, kTimeCodeLikeASyncByte}};
  for (const auto& [period, first_time_code] : cases) {
    SCOPED_TRACE(testing::Message() << period << " bytes, time codes from " << first_time_code);
    Bytes stream = TimedStream(10);
    Bytes expected;
    for (size_t packet = 0; packet < 100; ++packet) {
      if (packet % 5 == 3) {
        stream[packet * kPacket] = 0x07;
      } else {
        Append(expected, ByteSpan(stream).subspan(packet * kPacket, kPacket));
      }
    }
    WriteFile(folder / "a.ts", Framed(stream, period, first_time_code));
    auto capture = TsCapture::Open((folder / "a.ts").string());
    ASSERT_TRUE(capture);
    Bytes buffer(512 * kPacket);
    EXPECT_EQ(capture->Read(buffer, 1h), expected.size());
    EXPECT_TRUE(std::ranges::equal(ByteSpan(buffer).first(expected.size()), expected));
    EXPECT_EQ(capture->Read(buffer, 1h), 0u);
    EXPECT_TRUE(capture->AtEnd());
    // A damaged packet costs its whole frame, time code or parity included: 20 * 192 = 3840 bytes
    // for a period of 192.
    EXPECT_EQ(capture->SkippedBytes(), 20 * period);
    // The last packet, behind a damaged one, keeps the period, and the capture reads the same again after a seek.
    EXPECT_EQ(capture->PacketPeriod(), period);
    capture->Seek(0s);
    EXPECT_EQ(capture->Read(buffer, 1h), expected.size());
    EXPECT_TRUE(std::ranges::equal(ByteSpan(buffer).first(expected.size()), expected));
  }
}

TEST(Pcap, GivesTheWholeUdpDatagramsOfEveryLayout) {
  Bytes cut = UdpPacket(5, {1, 2, 3});
  cut.pop_back();
  // The first and the last are whole datagrams. Between them stand another protocol, a fragment
  // and one that is a byte shorter than its UDP length says.
  const std::vector<Bytes> packets = {UdpPacket(3937, {1, 2}), UdpPacket(5, {3}, 6), UdpPacket(5, {4}, 17, 0x20),
                                      cut, UdpPacket(9214, {5})};
  for (const bool ethernet : {true, false}) {
    const auto datagrams = file_tuner::ParsePcap(Pcap(packets, ethernet, !ethernet)).value();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].address, 0xE000170Eu);
    EXPECT_EQ(datagrams[0].payload, (Bytes{1, 2}));
    EXPECT_EQ(datagrams[1].port, 9214);
    // Times count from the first packet, and dropped ones take their share: the fifth comes four
    // steps of 10 ms later.
    EXPECT_EQ(datagrams[1].time, 40ms);
  }
  EXPECT_FALSE(file_tuner::ParsePcap(Packets({0})));
}

class FileTuner : public testing::Test {
 protected:
  // The members, sources_ among them, are already built when this body runs, so the variables act
  // on what reads them later.
  FileTuner() {
    setenv("ZVMP_AIR", air_.Path().c_str(), 1);
    setenv("ZVMP_AIR_SPEED", "20", 1);
  }

  // Opens a stored file as the generic control does.
  void OpenFile(Client& client, const Bytes& content) {
    WriteFile(air_ / "stored é.ts", content);
    client.name = (air_ / "stored é.ts").u16string();
    // With no range given, the scan is of the file that the client names. No data callback is set
    // here: the caller starts the flow when its own handlers are ready. A failed ASSERT leaves
    // this helper, not the test.
    ASSERT_EQ(client.ts->ScanRange(0, 0, 0), S_OK);
    EXPECT_THAT(client.AwaitScan(),
                ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStep, 0, 0, client.name}, ScanReport{kEnded, 0}));
    const TuneLocator file = TuneLocator::FromName(client.name);
    ASSERT_EQ(client.device->Tune(&file), S_OK);
    client.ts->AddPid(kWholeStreamPid);
  }

  // Declared before sources_ and so destroyed after it: the folder outlasts the devices that read
  // from it.
  TempFolder air_;
  Sources sources_;
};

TEST_F(FileTuner, AScanFindsTheFilesOfTheFolderAndBringsTheirTables) {
  WriteFile(air_ / "474000.ts", Packets({0, 0x100}, 4));
  WriteFile(air_ / "858000.ts", Packets({0x200, 0}, 4));
  Client client(sources_.NewDevice(kLiveDvbt));
  // Asks for PID 0 from inside the report of a step that locked. Waiting for more than there was
  // before shows that the second capture brings data of its own.
  client.on_scan = [&](const ScanReport& report) {
    if (report.event != kStep || report.value != 0) return;
    const size_t before = client.TsData().size();
    EXPECT_EQ(client.ts->AddPid(0), S_OK);
    EXPECT_TRUE(Eventually([&] { return client.TsData().size() > before; }));
    client.ts->RemovePid(0);
  };
  ASSERT_EQ(client.ts->ScanRange(474000, 858000, 8000), S_OK);

  std::vector<ScanReport> expected = {{kStarted, 0}};
  for (uint32_t khz = 474000; khz <= 858000; khz += 8000) {
    expected.push_back({kStep, khz == 474000 || khz == 858000 ? 0 : -1, khz});
  }
  expected.push_back({kEnded, 0});
  EXPECT_EQ(client.AwaitScan(), expected);
  EXPECT_EQ(client.TsData(), Only(client.TsData(), {0}));
  EXPECT_TRUE(client.Stream().empty());
}

// A scan tries every frequency of the band, and most have no capture. Within a scan the library resets the tuner
// after each frequency that locks too, and a DVB-T control keeps the scan mode on until it plays.
TEST_F(FileTuner, SaysOnceInEachScanThatCapturesAreMissing) {
  constexpr uint32_t kCapture = 666000;
  WriteFile(air_ / "666000.ts", Packets({0, 0x100}, 4));
  const auto log = std::make_shared<HeardLines>();
  SetLogListener(log);
  file_tuner::TsTuner tuner;
  const TunerDeviceRecord device = {"Captures", "captures", kCapDvbt | kCapLive};
  ASSERT_EQ(tuner.Open(&device, TunerStandard::kDvbt), TunerResult::kOk);
  const auto set_scan_mode = [&](uintptr_t on) {
    const TunerProperty mode = {TunerPropertyId::kScanMode, on};
    ASSERT_EQ(tuner.SetProperty(&mode), TunerResult::kOk);
  };
  const auto tune = [&](uint32_t khz) {
    const TuneRequest request = {.frequency_hz = khz * 1000, .bandwidth_hz = 8'000'000};
    return tuner.TuneFrequency(&request);
  };
  const auto lines = [&] { return log->Lines("[FileTuner]").size(); };
  const auto scan_band = [&] {
    tuner.Reset();
    for (uint32_t khz = 474000; khz <= 858000; khz += 8000) {
      EXPECT_EQ(tune(khz), khz == kCapture ? TunerResult::kOk : TunerResult::kFailed) << khz;
      if (khz == kCapture) tuner.Reset();
    }
  };
  // Without the scan mode, the Reset after 666000 lets the next miss be said again: 474000 is
  // named before the capture and 674000 behind it. In scan mode that Reset changes nothing, but a
  // new scan, before which the mode is set again, has its own line.
  const struct {
    const char* scan;
    bool scan_mode;
    size_t lines;  // Said in that scan.
  } scans[] = {{"in scan mode", true, 1},
               {"the next one", true, 1},
               {"without the scan mode: before the capture and after it", false, 2}};
  for (const auto& [scan, scan_mode, said] : scans) {
    const size_t before = lines();
    set_scan_mode(scan_mode ? 1 : 0);
    scan_band();
    EXPECT_EQ(lines() - before, said) << scan;
  }
  EXPECT_THAT(log->Lines("[FileTuner]").back(), testing::HasSubstr((air_ / "674000.ts").string()));
  SetLogListener(nullptr);
}

TEST_F(FileTuner, ALiveMultiplexLoopsAndAChannelIsFoundByItsFrequency) {
  const Bytes multiplex = Packets({0x30, 0x31}, 3);
  // ATSC channel 14 is centred on 473 MHz; channel 15, 6 MHz higher, has no file here.
  WriteFile(air_ / "473000.ts", multiplex);
  Client client(sources_.NewDevice(SOURCE_DELIVERY_LIVE | SOURCE_TYPE_ATSC));
  const TuneLocator empty = TuneLocator::FromChannel(15), channel = TuneLocator::FromChannel(14);
  DeviceSignalStatus signal;
  EXPECT_EQ(client.device->Tune(&empty), E_FAIL);
  EXPECT_EQ(client.device->GetSignalStatus(&signal), S_OK);
  EXPECT_EQ(signal.lock, 0u);

  ASSERT_EQ(client.device->Tune(&channel), S_OK);
  client.device->GetSignalStatus(&signal);
  EXPECT_EQ(signal.lock, 4u);
  client.ts->AddPid(0x31);
  client.device->SetDataCallback();
  // Two passes make the loop visible. More may have arrived by then, so the comparison takes the
  // first bytes.
  Bytes twice = Only(multiplex, {0x31});
  Append(twice, Only(multiplex, {0x31}));
  EXPECT_TRUE(std::ranges::equal(ByteSpan(client.AwaitStream(twice.size())).first(twice.size()), twice));
  EXPECT_EQ(client.log->Count(ZVMP_EV_TUNER_EndOfStream), 0u);
  // It has no length, at which a player would hold its position, but tells where it stands in its loop.
  SYSTEMTIME duration, position;
  EXPECT_NE(client.device->GetValue(DEVPROP_MediaDuration, &duration), S_OK);
  EXPECT_EQ(client.device->GetValue(DEVPROP_SeekPosition, &position), S_OK);
}

TEST_F(FileTuner, AConsumerThatRefusesForAWhileLosesNoByteOfAStoredFile) {
  const Bytes content = Packets({0, 0x100, 0x101}, 600);
  Client client(sources_.NewDevice(kStoredTs));
  // The first three offers are refused, then four are taken and four refused by turns. The bytes
  // refused have to be offered again.
  std::atomic<int> offers = 0;
  client.take = [&](uint32_t size) { return ++offers % 8 < 4 ? 0 : static_cast<int32_t>(size); };
  OpenFile(client, content);
  client.device->SetDataCallback();
  ASSERT_TRUE(client.log->Await(ZVMP_EV_TUNER_EndOfStream));
  EXPECT_TRUE(client.Stream() == content);
  EXPECT_TRUE(client.TsData() == content);
}

TEST_F(FileTuner, SeeksInAStoredFileWhileItsConsumerIsFull) {
  const Bytes content = TimedStream(40);
  Client client(sources_.NewDevice(kStoredTs));
  std::atomic<bool> full = true, refused = false;
  // The assignment yields true, so while full is set this notes the refusal and answers 0;
  // otherwise it takes the whole offer.
  client.take = [&](uint32_t size) { return full && (refused = true) ? 0 : static_cast<int32_t>(size); };
  OpenFile(client, content);
  SYSTEMTIME duration;
  EXPECT_EQ(client.device->GetValue(DEVPROP_MediaDuration, &duration), S_OK);
  EXPECT_EQ(TimeToMilliseconds(duration), 4000u);
  client.device->SetDataCallback();
  ASSERT_TRUE(Eventually([&] { return refused.load(); }));

  // The order matters: full is cleared after the seek, with no callback set. Cleared earlier, it
  // could let in bytes from the start of the file, ahead of packet 300.
  client.device->ClearDataCallback();
  EXPECT_EQ(client.device->SetValue(DEVPROP_SeekPosition, SYSTEMTIME{.second = 3}), S_OK);
  full = false;
  client.device->SetDataCallback();
  ASSERT_TRUE(client.log->Await(ZVMP_EV_TUNER_EndOfStream));
  EXPECT_TRUE(std::ranges::equal(client.Stream(), ByteSpan(content).subspan(300 * kPacket)));
}

TEST_F(FileTuner, ASinkMayCloseTheDeviceAtTheEndOfTheFile) {
  Client client(sources_.NewDevice(kStoredTs));
  // Closes the device from inside its own event, so a Close that waited for this report to return
  // would hang.
  client.log->SetHandler([&](const LoggedEvent&) { EXPECT_EQ(client.device->Close(), S_OK); });
  OpenFile(client, Packets({0x100}, 10));
  client.device->SetDataCallback();
  ASSERT_TRUE(client.log->Await(ZVMP_EV_TUNER_EndOfStream));
  EXPECT_EQ(StateOf(*sources_.NewDevice(kStoredTs)), DeviceState::kControl);
}

TEST_F(FileTuner, AnIpCaptureLoopsToTheOpenFiltersWhichMayChangeInTheirCallbacks) {
  const Bytes large(4000, 7);
  // The port of the second filter comes first in the file, so its datagram behind the large one
  // must be from the next pass. No filter matches port 5.
  WriteFile(air_ / "482000.pcap", Pcap({UdpPacket(9214, {1}), UdpPacket(3937, large), UdpPacket(5, {2})}));
  WriteFile(air_ / "482000.platforms", "5 First\n0x10 Second one\n");
  Client client(sources_.NewDevice(SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBH));
  ASSERT_EQ(client.ip->ScanRange(474000, 490000, 8000), S_OK);
  EXPECT_THAT(client.AwaitScan(), ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStep, -1}, ScanReport{kStep, -1},
                                              ScanReport{kStep, -1}, ScanReport{kEnded, 0, 474000}));
  IpPlatformEntry platforms[3];
  uint32_t count = 3;
  ASSERT_EQ(client.ip->GetIpPlatformList(platforms, &count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(platforms[1].id, 16u);
  EXPECT_EQ(std::u16string(platforms[1].name), u"Second one");

  const IpFilterRecord first = client.Filter("224.0.23.14", 3937, 5),
                       second = client.Filter("224.0.23.14", 9214, 5);
  // Removes the very filter whose callback is running. The early return for the other port lets
  // the exchange happen once.
  client.on_datagram = [&](const IpFilterRecord& record, uint32_t kind) {
    EXPECT_EQ(kind, kDatagramUdpPayload);
    if (record.port != first.port) return;
    EXPECT_EQ(client.ip->RemoveIpFilter(&record), S_OK);
    EXPECT_EQ(client.ip->AddIpFilter(&second), S_OK);
  };
  ASSERT_EQ(client.ip->AddIpFilter(&first), S_OK);
  auto datagrams = client.AwaitDatagrams(3);
  // The two filter records are declared after the client and so destroyed before it; the device is
  // closed first, as its callback refers to them.
  client.device->Close();
  datagrams.resize(3);
  EXPECT_THAT(datagrams, ElementsAre(large, Bytes{1}, Bytes{1}));
}

TEST_F(FileTuner, ANamedIpCaptureWithAnSdpFileIsAPlatformWithoutAGuide) {
  WriteFile(air_ / "show.pcap", Pcap({UdpPacket(5004, {1})}));
  WriteFile(air_ / "show.sdp", "v=0\n");
  Client client(sources_.NewDevice(SOURCE_DELIVERY_STORED | SOURCE_TYPE_DVBH));
  client.name = (air_ / "show.pcap").u16string();
  ASSERT_EQ(client.ip->ScanRange(0, 0, 0), S_OK);
  EXPECT_EQ(client.AwaitScan().back(), (ScanReport{kEnded, 0, 0, client.name}));

  uint32_t id = 0, count = 1;
  EXPECT_EQ(client.ip->GetIpPlatformIds(&id, &count), S_OK);
  EXPECT_EQ(id, 0xFFFFFFFF);
  char sdp[16];
  uint32_t size = sizeof sdp;
  EXPECT_EQ(client.ip->GetTunerBlock(sdp, &size), S_OK);
  // The array is not initialised, so the comparison holds only if the block brings its terminating
  // zero along with the four characters.
  EXPECT_STREQ(sdp, "v=0\n");
  const TuneLocator stay = TuneLocator::FromPlatform(id);
  EXPECT_EQ(client.device->Tune(&stay), S_OK);
}

}  // namespace
}  // namespace zvmp::test
