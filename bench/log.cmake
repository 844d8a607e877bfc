# The diagnostic log's cost: an overlay query with the log on against the
# same query with it off, and one line against the bare write and flush.
add_executable(log-bench ${CMAKE_CURRENT_LIST_DIR}/LogBench.cpp)
target_link_libraries(log-bench PRIVATE ssio_core ssio_dev_support)
ssio_compile_options(log-bench)
add_dependencies(log-bench SyncShellIconOverlay)
