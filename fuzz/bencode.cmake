# The bencode parser and everything read from its result.
if(TARGET ssio_bencode)
  ssio_add_fuzzer(bencode_parse_fuzz ${CMAKE_CURRENT_LIST_DIR}/BencodeParseFuzz.cpp)
  target_link_libraries(bencode_parse_fuzz PRIVATE ssio_bencode)
  set_target_properties(bencode_parse_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# The tokenizer alone, past its errors.
if(TARGET ssio_bencode)
  ssio_add_fuzzer(bencode_token_fuzz ${CMAKE_CURRENT_LIST_DIR}/BencodeTokenFuzz.cpp)
  target_link_libraries(bencode_token_fuzz PRIVATE ssio_bencode)
  set_target_properties(bencode_token_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
