pp_add_test(tst_mainrun ${CMAKE_CURRENT_LIST_DIR}/tst_mainrun.cpp ${CMAKE_CURRENT_LIST_DIR}/MainStart.h)
