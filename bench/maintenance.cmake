# bench_maintenance: the import and the reorganisation of 100,000 customers
# and 1,000,000 branches, against a plain copy of the two table files.
#   build-xxx/bench/bench_maintenance [--benchmark_filter=...]
# The source tables are generated once into $ETK_BENCH_DIR/maintenance
# (default /tmp/etk-bench-maintenance); each run needs about 1.5 GB there.
# ETK_BENCH_ROUNDS=n: n rounds of the import and the reorganisation instead
# of 10 (1, to run two builds in turn; docs/benchmarks.md).
add_executable(bench_maintenance ${CMAKE_CURRENT_LIST_DIR}/maintenance/MaintenanceBench.cpp)
target_link_libraries(bench_maintenance PRIVATE etk_maintenance_core etk_files etk_benchdata benchmark::benchmark Qt6::Core)
