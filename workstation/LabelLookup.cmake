# The label cycle's lookup without windows (branch, customer, display texts,
# ARTP.DBF). Included by workstation/CMakeLists.txt; target etk_labellookup.
add_library(etk_labellookup STATIC ${CMAKE_CURRENT_LIST_DIR}/LabelLookup.cpp)
target_include_directories(etk_labellookup PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(etk_labellookup PUBLIC etk_tables Qt6::Core)
