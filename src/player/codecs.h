// The engine's codec codes, to and from the GUIDs that the guide and the host use.
#pragma once

#include "zvmp/modules/engine.h"

namespace zvmp {

/// `kNone` for a subtype that the engine has no code for.
EngineCodec CodecCodeFromSubtype(const GUID& subtype);

/// Zero for a code that is unknown, or not of that kind.
GUID SubtypeFromCode(EngineStreamKind kind, EngineCodec codec);

}  // namespace zvmp
