# Bencode parse throughput by input shape and size: growth must be linear.
add_executable(bencode-bench ${CMAKE_CURRENT_LIST_DIR}/BencodeBench.cpp)
target_link_libraries(bencode-bench PRIVATE ssio_bencode)
ssio_compile_options(bencode-bench)
