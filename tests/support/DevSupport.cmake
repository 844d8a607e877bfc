# What tests, benchmarks and tools share without googletest: scratch
# folders and file helpers, sync folder trees as the client writes them, a
# redirected registry hive and keys nobody may read, the built module loaded as COM loads it, a
# trace of the system calls it makes, a UNC share that serves a scratch
# folder, a share that can be slowed down and killed (TestShare), and the platform probes that decide a skip.
# Headers are included as "support/<Name>.h". Included by tools/, which
# builds it even where the tests are not built (the benchmarks and the
# demo's sample tree use it too).
add_library(ssio_dev_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ScratchDir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SyncTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RedirectedHive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleUnderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportTrace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UncShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeletePendingProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeySecurity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlantedLink.cpp
)
# Public: the support's headers hold the OS owners of fs/ (header-only), so
# the support closes nothing by hand.
target_include_directories(ssio_dev_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
target_link_libraries(ssio_dev_support PUBLIC advapi32 ole32 uuid)
ssio_compile_options(ssio_dev_support)
