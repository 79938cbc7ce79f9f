// Each command throws `Failure` when it fails.
#pragma once

#include "options.h"

namespace zvtv {

void ListSources(const Options& options);
void Scan(const Options& options);
void Guide(const Options& options);
void Play(const Options& options);
void Open(const Options& options);
void Air(const Options& options);

}  // namespace zvtv
