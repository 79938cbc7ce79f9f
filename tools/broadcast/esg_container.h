// Containers of the IP datacast service guide (ETSI TS 102 471).
#pragma once

#include "broadcast/bim_writer.h"
#include "broadcast/datagram.h"

namespace zvmp::broadcast {

enum class EsgEncoding : uint8_t { kBim = 0xF1, kGzip, kPlainXml };
enum class EsgFragment : uint16_t {
  kMain = 32,
  kContent,
  kScheduleEvent,
  kService,
  kServiceBundle,
  kAcquisition,
  kPurchase,
  kPurchaseChannel,
};

Bytes Gzip(ByteSpan data);
Bytes Vluimsbf8(size_t value);
std::string XmlEscaped(std::string_view text);
inline Bytes TextBytes(std::string_view text) { return {text.begin(), text.end()}; }

/// The types of structure that a container may hold.
inline constexpr uint8_t kEsgFragmentManagementInfo = 0x01;
inline constexpr uint8_t kEsgStringRepository = 0x02;
inline constexpr uint8_t kEsgDataRepository = 0xE0;
inline constexpr uint8_t kEsgSessionPartition = 0xE1;
inline constexpr uint8_t kEsgInitMessage = 0xE2;

struct EsgStructure {
  uint8_t type = 0;
  uint8_t id = 0;
  Bytes bytes;
};

Bytes EsgContainer(const std::vector<EsgStructure>& structures);
EsgStructure EsgInitMessage(EsgEncoding encoding);
EsgStructure EsgSessionPartition(const std::vector<UdpAddress>& streams);

struct EsgProgram {
  std::string title;
  std::string synopsis;
  Time start;
  Time end;
};

/// A television service with all that the guide says about it.
struct EsgService {
  /// Tells the identifiers of its fragments from those of other services.
  unsigned number = 1;
  std::string name;
  std::string sdp;
  std::vector<EsgProgram> programs;
};

/// Collects fragments for one container.
class EsgContainerBuilder {
 public:
  explicit EsgContainerBuilder(EsgEncoding encoding = EsgEncoding::kPlainXml) : encoding_(encoding) {}

  /// Packed when the encoding is gzip.
  EsgContainerBuilder& AddXml(EsgFragment type, std::string_view text);
  EsgContainerBuilder& AddBim(EsgFragment type, const BimWriter& fragment);
  /// Files come before any BiM fragment, as their names begin the string repository.
  EsgContainerBuilder& AddFile(std::string_view location, std::string_view content_type, ByteSpan data);
  /// A Service, its Acquisition, and a ScheduleEvent and a Content for each program, in the builder's encoding.
  EsgContainerBuilder& AddService(const EsgService& service);

  /// The fragment management information, the string repository and the data repository.
  std::vector<EsgStructure> Structures() const;
  Bytes Build() const { return EsgContainer(Structures()); }
  /// A container that can be decoded on its own.
  Bytes BuildWithInitMessage() const;

 private:
  EsgContainerBuilder& Add(uint8_t fragment_type, ByteSpan header, ByteSpan data);

  EsgEncoding encoding_;
  uint32_t fragment_count_ = 0;
  BitWriter entries_;
  /// Begins with its encoding, ASCII.
  Bytes strings_ = {0};
  BitWriter data_;
};

}  // namespace zvmp::broadcast
