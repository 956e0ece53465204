# The label cycle end to end through the main window, with a simulated scale
# on a pseudo-terminal and the label read back from its PDF; included by
# tests/workstation/CMakeLists.txt.
add_executable(test_labelcycle ${CMAKE_CURRENT_LIST_DIR}/LabelCycleTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LabelCycleMain.cpp)
target_link_libraries(test_labelcycle PRIVATE etk_workstation etk_scalesim etk_startup etk_testsupport
                      GTest::gtest Qt6::Test)
target_compile_definitions(test_labelcycle PRIVATE ETK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(test_labelcycle PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
