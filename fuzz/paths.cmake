# Path parsing: parse, render, re-parse.
if(TARGET ssio_fs)
  ssio_add_fuzzer(path-fuzz ${CMAKE_CURRENT_LIST_DIR}/PathFuzz.cpp)
  target_link_libraries(path-fuzz PRIVATE ssio_fs)
  # tools/run-fuzz.sh looks for the targets in the fuzz/ build folder, not
  # in bin/ where the project puts programs.
  set_target_properties(path-fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
