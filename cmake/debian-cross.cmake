# Cross-building on Debian for another of its architectures, whose libraries are installed beside
# the machine's own (multiarch: dpkg --add-architecture ARCH), with Debian's cross compiler
# (crossbuild-essential-ARCH), the machine's own Qt tools (moc, rcc) and qemu-user to run what is
# built: the build's own tools and CTest's tests.
#   OHM_CROSS_ARCH  the Debian architecture: arm64, armhf, riscv64, i386, ppc64el, s390x ...
#                   (a cache variable, or taken from the environment)
if(NOT OHM_CROSS_ARCH)
  set(OHM_CROSS_ARCH "$ENV{OHM_CROSS_ARCH}")
endif()
if(NOT OHM_CROSS_ARCH)
  message(FATAL_ERROR "Set OHM_CROSS_ARCH to the Debian architecture to build for")
endif()
set(OHM_CROSS_ARCH "${OHM_CROSS_ARCH}" CACHE STRING "The Debian architecture built for")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OHM_CROSS_ARCH)

# The architecture's names as dpkg knows them: the compiler's prefix, the libraries' folder.
execute_process(COMMAND dpkg-architecture -a${OHM_CROSS_ARCH} OUTPUT_VARIABLE dpkg_vars
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(name DEB_HOST_GNU_TYPE DEB_HOST_GNU_CPU DEB_HOST_MULTIARCH DEB_BUILD_MULTIARCH)
  if(NOT dpkg_vars MATCHES "(^|\n)${name}=([^\n]*)")
    message(FATAL_ERROR "dpkg-architecture tells no ${name} for ${OHM_CROSS_ARCH}")
  endif()
  set(${name} "${CMAKE_MATCH_2}")
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DEB_HOST_GNU_CPU})
set(CMAKE_LIBRARY_ARCHITECTURE ${DEB_HOST_MULTIARCH})
set(CMAKE_C_COMPILER ${DEB_HOST_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${DEB_HOST_GNU_TYPE}-g++)
# pkg-config reads the architecture's .pc files and the shared ones, not the machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${DEB_HOST_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
# Qt's tools (moc, rcc) are the machine's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${DEB_BUILD_MULTIARCH}/cmake)

# What runs the programs built: qemu-user (by its names for the processors, as Debian's
# qemu-user package has them), or on x86-64 for i386 the processor itself, through env, so that
# CMake still runs the build's own tools and the tests.
if(DEB_HOST_GNU_CPU MATCHES "^i[3-6]86$" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR env)
else()
  string(REGEX REPLACE "^powerpc" "ppc" qemu_cpu ${DEB_HOST_GNU_CPU})
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_cpu})
endif()
