// The codecs of a service's components, as `IComponentType::GetSubtype` names them. Where the player's stream
// records name the same codec, they use the same value.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

// Video.
inline constexpr GUID MEDIASUBTYPE_MPEG1Video = MakeGuid("4E1F63FA-A887-4BDF-81D9-FBBDCF6184B0");
inline constexpr GUID MEDIASUBTYPE_MPEG2Video = MakeGuid("DFBC2E78-F35A-4464-9433-8E5B1C154823");
inline constexpr GUID MEDIASUBTYPE_MP4V = MakeGuid("1C71D5DB-F7FB-4180-8A63-AA991280AA76");
inline constexpr GUID MEDIASUBTYPE_H263 = MakeGuid("23C66EAD-DA94-42FC-BC1B-4484F439E84E");
inline constexpr GUID MEDIASUBTYPE_H263_1998 = MakeGuid("90FAA407-FC4C-40D3-9AAE-C01D73885E8A");
inline constexpr GUID MEDIASUBTYPE_H263_2000 = MakeGuid("0619D7B2-4409-4C71-8405-6A6468127953");
inline constexpr GUID MEDIASUBTYPE_H264 = MakeGuid("8A2B7388-0400-4E33-A6C6-43A0EDC2342B");
/// Transport-stream types 0x42 and 0x43.
inline constexpr GUID MEDIASUBTYPE_TSVideo42 = MakeGuid("36D52EE0-13C6-484F-A166-D23F7711C4F9");
inline constexpr GUID MEDIASUBTYPE_TSVideo43 = MakeGuid("D957E9D2-C68B-4954-831D-0ABD3C29546C");

// Audio.
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = MakeGuid("D657CB07-E0DC-486E-9B87-EA72B237FA1F");
inline constexpr GUID MEDIASUBTYPE_MPEG2Audio = MakeGuid("AD80D7B4-1FB7-4D74-A436-8669F3ABE44C");
inline constexpr GUID MEDIASUBTYPE_AMR = MakeGuid("0470DA00-5CFD-4CD8-ADFD-74DF3A1AB8CB");
inline constexpr GUID MEDIASUBTYPE_AMRWB = MakeGuid("FD358720-5A90-4949-9408-0E759226C549");
inline constexpr GUID MEDIASUBTYPE_AMRWBPlus = MakeGuid("A4FE8472-EC6E-4494-9922-A61BEC40B176");
inline constexpr GUID MEDIASUBTYPE_AAC = MakeGuid("045A9DCC-164B-4313-A4FA-7F7B8570A905");
inline constexpr GUID MEDIASUBTYPE_AAC_ADTS = MakeGuid("84D1E138-2FAF-4AB8-B8D6-F5243B12FA62");
inline constexpr GUID MEDIASUBTYPE_AAC_LATM = MakeGuid("CA80E44F-4ED7-4B99-9773-FF5BC90019C0");
inline constexpr GUID MEDIASUBTYPE_AC3 = MakeGuid("C2A5973A-7D85-4150-B3F5-10747D905E6E");
/// The sound of a CMMB radio service.
inline constexpr GUID MEDIASUBTYPE_CMMBAudio3 = MakeGuid("FB594746-721D-4C15-BA3C-8A8CEE9A23E1");
/// Codec 17 of an IP datacast stream description.
inline constexpr GUID MEDIASUBTYPE_IPAudio17 = MakeGuid("150078EA-D64F-411B-9D68-A67C8FBEDEE8");

/// Audio or video, by the component's category.
inline constexpr GUID MEDIASUBTYPE_ASF = MakeGuid("03B6067A-CECF-4FA9-B51E-7AA07F1D5016");

}  // namespace zvmp
