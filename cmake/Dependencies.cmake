# Everything that is found on the machine. scripts/packages.txt names the Debian packages.

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

if(ZVMP_WITH_LIBAV)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
endif()
if(ZVMP_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(ZVMP_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
