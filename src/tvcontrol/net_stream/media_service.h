// The one service of a network stream or a media file, which has no tables to describe it.
#pragma once

#include <span>

#include "guide/tv_service.h"
#include "zvmp/stream_info.h"

namespace zvmp {

/// Named after the host and the file. Its locator string is the URL as given; the other texts are unescaped.
ComPtr<CTVService> MakeUrlService(std::u16string_view url);

/// Each makes the engine's streams of one kind the service's components of that category. The player takes a
/// component's position for the engine's track number, so those that are there keep their place and their flag.
void SetStreamComponents(CTVService& service, std::span<const AudioStreamRecord> streams);
void SetStreamComponents(CTVService& service, std::span<const VideoStreamRecord> streams);
void SetStreamComponents(CTVService& service, std::span<const SubtitleStreamRecord> streams);

}  // namespace zvmp
