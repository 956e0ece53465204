# bench_tables: copy, pack, the six indexes and seeks on generated tables like
# a real station's (bench/StationData.h), copy and pack against cp and cp + sync.
#   build-xxx/bench/bench_tables [--benchmark_filter=...]
# Tables are generated once into $ETK_BENCH_DIR (default /tmp/etk-bench-tables).
# ETK_BENCH_ROUNDS=n: n rounds of the copy and the pack instead of 10.
add_executable(bench_tables ${CMAKE_CURRENT_LIST_DIR}/tables/TablesBench.cpp)
target_link_libraries(bench_tables PRIVATE etk_tables etk_benchdata benchmark::benchmark Qt6::Core)
