# The bencode parser and everything read from its result.
if(TARGET ssio_bencode)
  ssio_add_fuzzer(bencode-parse-fuzz ${CMAKE_CURRENT_LIST_DIR}/BencodeParseFuzz.cpp)
  target_link_libraries(bencode-parse-fuzz PRIVATE ssio_bencode)
  set_target_properties(bencode-parse-fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# The tokenizer alone, past its errors.
if(TARGET ssio_bencode)
  ssio_add_fuzzer(bencode-token-fuzz ${CMAKE_CURRENT_LIST_DIR}/BencodeTokenFuzz.cpp)
  target_link_libraries(bencode-token-fuzz PRIVATE ssio_bencode)
  set_target_properties(bencode-token-fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
