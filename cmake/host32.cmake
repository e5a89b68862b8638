# Toolchain file of the simulated board: the firmware runs on Linux as a 32-bit
# x86 process so that pointers, object words and record sizes are the board's.
# The flags are set here, before compiler detection, so that CMake's own checks
# (CMAKE_SIZEOF_VOID_P among them) see the 32-bit target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The board's char is unsigned; SSE arithmetic without x87 extended precision
# gives the single-precision results of the board's FPU.
set(VELMORA_TARGET_FLAGS "-m32 -funsigned-char -msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_C_FLAGS_INIT "${VELMORA_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELMORA_TARGET_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
