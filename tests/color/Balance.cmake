# Balance kernels: rows of every build against scalar models, the vector
# power function, entry blocks, build choice and the portable rows.
vexel_test(test_balance LABEL colour
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BalanceRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalanceVectorMathTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalanceEntryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BalancePortableTest.cpp
  LIBS ovimage_balance)

# Instruction-set runs, since the lower builds never run on a processor that
# has everything: the SSE2 build and the portable rows on a processor without
# SSSE3/SSE4.1, and the SSE2 build where SSSE3 is offered (balance has no
# SSSE3 build). SSE4.1 cases skip where the processor lacks it.
if(VEXEL_ISA_CHECKS AND COMMAND vexel_qemu_test)
  vexel_qemu_test(NAME balance.qemu64.portable TARGET test_balance CPU qemu64 MASK 0)
  vexel_qemu_test(NAME balance.qemu64.sse2 TARGET test_balance CPU qemu64 MASK 0x40)
  vexel_qemu_test(NAME balance.Conroe.sse2 TARGET test_balance CPU Conroe MASK 0x140)
endif()
