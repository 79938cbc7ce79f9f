// From the containers of one ESG session to its fragments and their files.
#pragma once

#include "esg/container/structures.h"
#include "esg/fragment/bim_reader.h"
#include "esg/fragment/fragment_store.h"
#include "esg/store_folder.h"

namespace zvmp::esg {

/// What one container of a session leaves for the next.
struct EsgContainerState {
  EsgInitMessage init_message;
  EsgSessionPartition session_partition;
  BimSession bim;
};

/// Adds the fragments of an unpacked container to `store`, and writes their side files and its auxiliary data to
/// `folder`. What is malformed or lies outside the container is passed over, and so are its indexes: the store has
/// its own.
void DecodeEsgContainer(ByteSpan container, EsgContainerState& state, EsgFragmentStore& store,
                        const StoreFolder& folder);

}  // namespace zvmp::esg
