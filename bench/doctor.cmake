# The doctor's `why --tree` per item against the COM answers alone (the three
# registered handlers asked through COM, which the doctor must ask too).
add_executable(doctor-bench ${CMAKE_CURRENT_LIST_DIR}/DoctorBench.cpp)
target_link_libraries(doctor-bench PRIVATE ssio_doctor ssio_core ssio_dev_support)
ssio_compile_options(doctor-bench)
ssio_wide_main(doctor-bench)
add_dependencies(doctor-bench SyncShellIconOverlay)
