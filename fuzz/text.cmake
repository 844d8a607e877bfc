# The formatter: arbitrary narrow and wide formats over every sink.
if(TARGET ssio_text)
  ssio_add_fuzzer(strfmt-fuzz ${CMAKE_CURRENT_LIST_DIR}/StrfmtFuzz.cpp)
  target_link_libraries(strfmt-fuzz PRIVATE ssio_text)
  set_target_properties(strfmt-fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
