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

# ssio_library(name) makes the static library of one folder; its sources
# are added with target_sources.
function(ssio_library name)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${SSIO_GENERATED_DIR})
  ssio_compile_options(${name})
endfunction()

# A folder whose library has no sources yet still links as an empty library.
function(ssio_fill_empty_libraries)
  foreach(name ${ARGN})
    if(TARGET ${name})
      get_target_property(sources ${name} SOURCES)
      if(NOT sources)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
      endif()
    endif()
  endforeach()
endfunction()
