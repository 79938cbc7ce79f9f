// The eight fragment kinds, from BiM.
#pragma once

#include "esg/fragment/bim_reader.h"
#include "esg/fragment/fragment_store.h"

namespace zvmp::esg {

/// Decodes one fragment into a new record of `store`, as far as its body goes. An unknown type adds nothing, and
/// neither does a second ESGMain.
void EsgBimDecodePayload(EsgFragmentType type, BimReader& in, EsgFragmentStore& store);

}  // namespace zvmp::esg
