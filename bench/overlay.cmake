# Per-item cost of the three overlay handlers against the bare system calls
# their decisions cannot avoid, and the Done decision's growth with depth.
add_executable(overlay-bench ${CMAKE_CURRENT_LIST_DIR}/OverlayBench.cpp)
target_link_libraries(overlay-bench PRIVATE ssio_core ssio_dev_support)
ssio_compile_options(overlay-bench)
ssio_wide_main(overlay-bench)
# It loads the built module the way COM loads an in-process server.
add_dependencies(overlay-bench SyncShellIconOverlay)
