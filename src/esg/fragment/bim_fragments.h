// The eight fragment kinds, from BiM.
#pragma once

#include "esg/fragment/bim_reader.h"
#include "esg/fragment/fragment_store.h"
#include "esg/store_folder.h"

namespace zvmp::esg {

/// Decodes one fragment into a new record of `store`, as far as its body goes. An unknown type adds nothing, and
/// neither does a second ESGMain. An Acquisition writes its side files to `folder`, as one from XML does.
void EsgBimDecodePayload(EsgFragmentType type, BimReader& in, EsgFragmentStore& store, const StoreFolder& folder);

}  // namespace zvmp::esg
