#include "player/codecs.h"

#include "framework/containers.h"
#include "zvmp/media_subtypes.h"

namespace zvmp {
namespace {

struct CodecRow {
  EngineCodec codec;
  GUID subtype;
};

constexpr CodecRow kComponentCodecs[] = {
    {EngineCodec::kMpeg1Video, MEDIASUBTYPE_MPEG1Video},
    {EngineCodec::kMpeg2Video, MEDIASUBTYPE_MPEG2Video},
    {EngineCodec::kMpeg4Video, MEDIASUBTYPE_MP4V},
    {EngineCodec::kH263, MEDIASUBTYPE_H263},
    {EngineCodec::kH263, MEDIASUBTYPE_H263_1998},
    {EngineCodec::kH263, MEDIASUBTYPE_H263_2000},
    {EngineCodec::kH264, MEDIASUBTYPE_H264},
    {EngineCodec::kMpegAudio, MEDIASUBTYPE_MPEG1Audio},
    {EngineCodec::kMpegAudio, MEDIASUBTYPE_MPEG2Audio},
    {EngineCodec::kAmr, MEDIASUBTYPE_AMR},
    {EngineCodec::kAmrWideband, MEDIASUBTYPE_AMRWB},
    {EngineCodec::kAmrWideband, MEDIASUBTYPE_AMRWBPlus},
    {EngineCodec::kAac, MEDIASUBTYPE_AAC},
    {EngineCodec::kAac, MEDIASUBTYPE_AAC_ADTS},
    {EngineCodec::kAsfAudio, MEDIASUBTYPE_ASF},
    {EngineCodec::kAc3, MEDIASUBTYPE_AC3},
    {EngineCodec::kCmmbAudio, MEDIASUBTYPE_CMMBAudio3},
    {EngineCodec::kAacLatm, MEDIASUBTYPE_AAC_LATM},
};

// The codecs that no component has.
constexpr CodecRow kEngineOnlyCodecs[] = {
    {EngineCodec{0x10006}, MakeGuid("CBAA8965-1B1B-4B6C-9369-F87854366A27")},
    {EngineCodec{0x10008}, MakeGuid("962B4675-3513-41A4-9AD0-83433D70D1EF")},
    {EngineCodec{0x10009}, MakeGuid("A2229EE1-F7E8-4972-8B5F-9DB102B40093")},
    {EngineCodec{0x1000B}, MakeGuid("E7CB4824-9D63-4E24-9928-EA92E2F8EF7F")},
    {EngineCodec{0x1000C}, MakeGuid("6E502466-3BF2-4195-B3C3-01914314E8B7")},
    {EngineCodec{0x1000D}, MakeGuid("46E0069B-0C07-4936-9596-6FD55685EFD4")},
    {EngineCodec{0x1000E}, MakeGuid("082B6932-67B5-4ED6-BF54-8A916FC8A2AA")},
    {EngineCodec{0x1000F}, MakeGuid("BC699780-EEA2-4C94-896C-F1646C6E2B8C")},
    {EngineCodec{0x10010}, MakeGuid("381B2243-B812-4036-9EDB-2B774B3FFA51")},
    {EngineCodec{0x10011}, MakeGuid("35F3EAF2-758C-4306-B374-7794D4C0EAD8")},
    {EngineCodec{0x10013}, MakeGuid("4F057E94-A6C6-4824-948C-AF8206802BB2")},
    {EngineCodec{0x10014}, MakeGuid("3B6E287D-CBDD-4352-AEE0-EA77F9EFE5BE")},
    {EngineCodec{0x10015}, MakeGuid("F24525AA-9E9E-412C-8FDC-DDF340F43A71")},
    {EngineCodec{0x10016}, MakeGuid("E92EB51A-1C09-4023-9435-9653D8EFDCE4")},
    {EngineCodec::kAsfVideo, MakeGuid("A1E4CF59-3132-4796-87DF-2C1DD84EF880")},
    {EngineCodec{0x20007}, MakeGuid("0B97258D-3BBF-4F43-8B6B-40FF70582C44")},
    {EngineCodec{0x20008}, MakeGuid("03A4C76F-5114-46B1-8F2A-D970B5CB9BB3")},
    {EngineCodec{0x20009}, MakeGuid("EDF0E49A-AA4D-42D1-82C8-6B42E5D9A51F")},
    {EngineCodec{0x2000A}, MakeGuid("4A6593DD-085C-44D7-8315-64EFC25225FB")},
    {EngineCodec::kCaption, MakeGuid("BEF3E406-0D5C-475D-9DE7-DC70D731628B")},
    {EngineCodec::kDvbSubtitle, MakeGuid("A49BA8F2-AA85-4F97-87C2-7DC7F384F1E7")},
    {EngineCodec::kTextSubtitle, MakeGuid("E8510108-0875-4912-A815-44F02EF7039A")},
};

struct OtherCodecRow {
  EngineStreamKind kind;
  GUID subtype;
};

constexpr OtherCodecRow kOtherCodecs[] = {
    {EngineStreamKind::kAudio, MakeGuid("CEE9A8BF-8031-4221-85E4-0C0DC5859A80")},
    {EngineStreamKind::kVideo, MakeGuid("FDC0D127-02F6-4AB9-8D39-E293F85CFF9F")},
    {EngineStreamKind::kSubtitle, MakeGuid("7827A5BC-74D1-4DCB-8612-D65F410D897C")},
};

/// A code has its kind in its upper half.
EngineStreamKind KindOf(EngineCodec codec) { return EngineStreamKind{static_cast<uint32_t>(codec) >> 16}; }

}  // namespace

EngineCodec CodecCodeFromSubtype(const GUID& subtype) {
  const CodecRow* row = FindRow(kComponentCodecs, &CodecRow::subtype, subtype);
  return row != nullptr ? row->codec : EngineCodec::kNone;
}

GUID SubtypeFromCode(EngineStreamKind kind, EngineCodec codec) {
  if (codec == EngineCodec::kOther) {
    const OtherCodecRow* row = FindRow(kOtherCodecs, &OtherCodecRow::kind, kind);
    return row != nullptr ? row->subtype : GUID_NULL;
  }
  const CodecRow* row = FindRow(kComponentCodecs, &CodecRow::codec, codec);
  if (row == nullptr) row = FindRow(kEngineOnlyCodecs, &CodecRow::codec, codec);
  return row != nullptr && KindOf(codec) == kind ? row->subtype : GUID_NULL;
}

}  // namespace zvmp
