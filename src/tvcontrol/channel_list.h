// The file that keeps a guide's services from one run to the next. docs/file-formats.md has its layout.
#pragma once

#include <optional>
#include <string>

#include "framework/bit_reader.h"
#include "framework/byte_writer.h"
#include "zvmp/locator.h"

namespace zvmp {

struct ChannelList {
  static constexpr int32_t kNoPosition = -1;

  int32_t current_position = kNoPosition;
  Bytes payload;  ///< The services, in a form of the control's own.
};

/// The list of one source type in one folder.
class ChannelListFile {
 public:
  ChannelListFile(const char16_t* folder, uint32_t source_type);

  /// S_OK when there can be such a file, S_FALSE for a source that keeps no list, or what is wrong with the folder.
  HRESULT Status() const { return status_; }

  HRESULT Save(const ChannelList& list) const;
  /// An empty list when there is no file; nothing when it is cut short or was written for another source type.
  std::optional<ChannelList> Load() const;
  /// S_OK also when there was no file; E_FAIL when it is still there.
  HRESULT Delete() const;

 private:
  uint32_t source_type_;
  std::u16string path_;
  HRESULT status_ = S_OK;
};

// For the payloads.

void WriteLocator(ByteWriter& out, const TuneLocator& locator);
TuneLocator ReadLocator(BitReader& in);
/// A field of `characters` UTF-16 units, up to its terminator.
std::u16string ReadTextField(BitReader& in, size_t characters);

}  // namespace zvmp
