# Tests of the lookup without windows; included by tests/workstation/CMakeLists.txt.
add_executable(test_labellookup ${CMAKE_CURRENT_LIST_DIR}/LabelLookupTest.cpp)
target_link_libraries(test_labellookup PRIVATE etk_labellookup etk_startup etk_testsupport GTest::gtest_main)
gtest_discover_tests(test_labellookup PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
