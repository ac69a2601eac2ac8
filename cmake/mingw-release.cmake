# Flags both Windows builds share, read by the toolchain files (cmake/mingw-x86.cmake,
# cmake/mingw-x64.cmake).
#
# The binaries carry full debug information; scripts/make-dist.sh moves it into the symbols
# archive and ships them stripped. -g changes no generated code.
#
# A release build is reproducible: the same commit built in two checkouts at different paths
# gives the same bytes. The linker writes no time stamp into the PE header, and the checkout's
# path (which holds the build folder of every preset) reads as "." in file names the compiler
# records: debug information, __FILE__.
get_filename_component(kit_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(kit_release_flags "-g -ffile-prefix-map=${kit_checkout}=.")
set(CMAKE_C_FLAGS_INIT "${kit_release_flags}")
set(CMAKE_CXX_FLAGS_INIT "${kit_release_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
