# bench_labelcycle: the label cycle's own cost without its sleeps, on 1,000,000
# branches and 100,000 customers: lookup and ARTP.DBF, the label rendered and
# handed on, and the whole cycle through the main window.
#   build-xxx/bench/bench_labelcycle [--benchmark_filter=...]
# Tables are generated once into $ETK_BENCH_DIR/labelcycle (default
# /tmp/etk-bench-labelcycle, about 420 MB).
add_executable(bench_labelcycle ${CMAKE_CURRENT_LIST_DIR}/labelcycle/LabelCycleBench.cpp)
target_link_libraries(bench_labelcycle PRIVATE etk_workstation etk_station etk_report etk_testsupport
                      benchmark::benchmark Qt6::Widgets Qt6::PrintSupport)
target_compile_definitions(bench_labelcycle PRIVATE ETK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
