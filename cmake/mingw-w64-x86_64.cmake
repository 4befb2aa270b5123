# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain, the POSIX-threads
# variant (g++-mingw-w64-x86-64-posix: std::thread needs it). Everything is linked
# statically, so the programs need no libstdc++, libgcc or winpthread DLL, and the linker
# writes no time stamp, so the same sources give the same bytes.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Libraries for Windows are looked for in the toolchain's own folder and in
# CHAIN_WINDOWS_DEPS (a prefix with include/ and lib/, which tools/windows-deps.sh fills).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CHAIN_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows builds of the libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${CHAIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Boost (header-only here) is found from its headers, not from the Linux package files.
set(Boost_NO_BOOST_CMAKE ON)
# pkg-config answers for Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${CHAIN_WINDOWS_DEPS}/lib/pkgconfig:/usr/${mingw}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
