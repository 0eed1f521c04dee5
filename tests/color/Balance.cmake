# Balance kernels: rows of every build against scalar models, the vector
# power function, entry blocks, build choice and the portable rows.
vexel_test(test_balance LABEL colour
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BalanceRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalanceVectorMathTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalanceEntryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalancePortableTest.cpp
  LIBS ovimage_balance)
