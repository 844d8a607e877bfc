# The formatter against the C runtime's printf family.
add_executable(format-bench ${CMAKE_CURRENT_LIST_DIR}/FormatBench.cpp)
target_link_libraries(format-bench PRIVATE ssio_text)
ssio_compile_options(format-bench)
if(MSVC)
  target_compile_definitions(format-bench PRIVATE _CRT_SECURE_NO_WARNINGS)
endif()
