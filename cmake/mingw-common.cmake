# Shared by both mingw-w64 toolchain files. The -posix compilers are named
# directly: the win32-thread flavour lacks std::mutex, which googletest needs.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
# The module itself is linked by the win32-thread flavour of the same GCC,
# so that it carries no posix-thread library (server/CMakeLists.txt).
set(SSIO_MODULE_LINK_CXX ${MINGW_TRIPLE}-g++-win32)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
