// The services of IP datacast: DVB-H and ATSC-M/H. The rules of guide.h hold for them too.
//
// Each belongs to an IP platform, whose id is the trailing value of its locator and ends its locator text, as in
// "ATSC-MH://CH14/?/PLATFORMID=5".
#pragma once

#include "zvmp/guide.h"

namespace zvmp {

inline constexpr GUID IID_IIPTVServiceSetup = MakeGuid("28280FF6-B2A0-4EDB-9F6F-2AAB821AB806");
inline constexpr GUID IID_IDVBHTVService = MakeGuid("E657BA60-7C2F-4893-9B62-722E2CE56724");
inline constexpr GUID IID_IDVBHTVServiceSetup = MakeGuid("3196589F-B6A7-42AD-B186-8F437B4A8C95");
inline constexpr GUID IID_IATSCMHTVService = MakeGuid("5577FFA3-FEC2-44C8-B5E3-966AA476C393");
inline constexpr GUID IID_IATSCMHTVServiceSetup = MakeGuid("244E67FD-84C5-4E75-9DAF-AEDC104EAEB5");

enum class IpStreamKind : uint32_t { kAudio = 0, kVideo = 1 };

/// The data block of an audio or video component: where its RTP stream is, and how to decode it. An audio block
/// ends after the first configuration.
struct IpStreamFormat {
  struct Configuration {
    uint32_t size = 0;
    uint8_t bytes[16384] = {};
  };

  IpStreamKind kind = IpStreamKind::kAudio;
  uint32_t is_ipv6 = 0;
  char address[40] = {};
  uint32_t port = 0;
  uint32_t clock_rate = 0;
  uint32_t payload_type = 0;
  Configuration configurations[2];  ///< For H.264 the two parameter sets.
};
static_assert(sizeof(IpStreamFormat) == 32836);
inline constexpr uint32_t kAudioStreamFormatSize = sizeof(IpStreamFormat) - sizeof(IpStreamFormat::Configuration);

/// `SetPrimaryLocator` also takes the platform id from a trailing value that is not 0. Only an ATSC-M/H service can
/// be refreshed.
struct IIPTVServiceSetup : ServiceSetup {
  static constexpr GUID kIid = IID_IIPTVServiceSetup;
};

/// A service of the ESG, or the one service of a multiplex that an SDP text describes. It has no number.
struct IDVBHTVService : ServiceReading {
  static constexpr GUID kIid = IID_IDVBHTVService;

  /// Appends a program for each schedule event, and answers their number.
  virtual int32_t BuildProgramsFromEsg(ServiceStore* store, int32_t index) = 0;
};

struct IDVBHTVServiceSetup : IIPTVServiceSetup {
  static constexpr GUID kIid = IID_IDVBHTVServiceSetup;
};

/// The guide engine knows it by its first id and its number.
struct IATSCMHTVService : ServiceReading {
  static constexpr GUID kIid = IID_IATSCMHTVService;

  virtual HRESULT GetId1(uint32_t* out) = 0;
  /// The physical channel; 0 when the guide engine did the scanning.
  virtual HRESULT GetChannel(uint32_t* out) = 0;
  /// Replaces the programs, and answers their number.
  virtual int32_t BuildProgramsFromRecords(ServiceStore* store, int32_t index) = 0;
};

struct IATSCMHTVServiceSetup : IIPTVServiceSetup {
  static constexpr GUID kIid = IID_IATSCMHTVServiceSetup;

  virtual HRESULT SetChannel(uint32_t channel) = 0;
};

}  // namespace zvmp
