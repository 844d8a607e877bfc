# Compiler flags per compiler, so the same files build with mingw-w64, MSVC
# and clang.
function(ssio_compile_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

if(MSVC)
  # Static runtime: Explorer must not need a redistributable to load us.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
elseif(MINGW)
  # Static C/C++ runtime: the DLL imports system DLLs only, never a mingw
  # runtime DLL that Explorer would not find.
  set(SSIO_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
  add_link_options(${SSIO_STATIC_RUNTIME})
endif()

# Reproducible images: the same commit built in any folder, at any time,
# gives the same bytes. No link time stamp in the PE header, and no build
# folder in __FILE__ texts or debug information (the build folder is mapped
# after the sources, so its own prefix wins where it lies inside them).
if(MSVC)
  add_compile_options(/Brepro)
  add_link_options(/Brepro)
elseif(MINGW)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# ssio_library(name) makes the static library of one folder; its sources
# are added with target_sources.
function(ssio_library name)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${SSIO_GENERATED_DIR})
  ssio_compile_options(${name})
endfunction()

# ssio_wide_main(target): the program's entry point is wmain. MSVC finds
# it by itself; mingw-w64 links the wide start-up code only when told.
function(ssio_wide_main target)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
