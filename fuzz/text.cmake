# The formatter: arbitrary narrow and wide formats over every sink.
if(TARGET ssio_text)
  ssio_add_fuzzer(strfmt_fuzz ${CMAKE_CURRENT_LIST_DIR}/StrfmtFuzz.cpp)
  target_link_libraries(strfmt_fuzz PRIVATE ssio_text)
  set_target_properties(strfmt_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
