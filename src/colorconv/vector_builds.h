// Compiling one kernel again for each vector build. The files that define kernels include this; the kernel's whole
// body must be visible there, so that it is inlined into each build.
#pragma once

#include "colorconv/kernels.h"

namespace zvmp::colorconv {

#if defined(__x86_64__)

// target_clones would choose among the builds while the library is loaded, which is before the thread sanitizer
// can run any code.
template <Kernel kKernel>
[[gnu::target("avx2"), gnu::flatten]] void WithAvx2(const Conversion& job) {
  kKernel(job);
}
template <Kernel kKernel>
[[gnu::target("avx512bw,avx512vl"), gnu::flatten]] void WithAvx512(const Conversion& job) {
  kKernel(job);
}

/// The kernel in every build, or forms of its own in the wider builds.
template <Kernel kKernel, Kernel kAvx2Kernel = kKernel, Kernel kAvx512Kernel = kKernel>
inline constexpr KernelBuilds kEveryBuild = {kKernel, WithAvx2<kAvx2Kernel>, WithAvx512<kAvx512Kernel>};

#else

template <Kernel kKernel, Kernel kAvx2Kernel = kKernel, Kernel kAvx512Kernel = kKernel>
inline constexpr KernelBuilds kEveryBuild = {kKernel};

#endif

}  // namespace zvmp::colorconv
