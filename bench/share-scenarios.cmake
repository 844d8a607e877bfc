# The network bound under an office network's failures (several dead shares,
# a hung folder, a slow share), on the test share; run by
# bench/run-share-bench.sh after overlay-bench's network rows.
add_executable(overlay-share-scenarios ${CMAKE_CURRENT_LIST_DIR}/ShareScenarioBench.cpp)
target_link_libraries(overlay-share-scenarios PRIVATE ssio_core ssio_dev_support)
ssio_compile_options(overlay-share-scenarios)
ssio_wide_main(overlay-share-scenarios)
add_dependencies(overlay-share-scenarios SyncShellIconOverlay)
