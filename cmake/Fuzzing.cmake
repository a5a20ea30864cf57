# Compiler settings of the fuzz tree (TAVREL_FUZZ): every library is built with libFuzzer's
# coverage and with AddressSanitizer and UndefinedBehaviorSanitizer, which abort at the first
# fault so that the fuzzer sees it; the targets link libFuzzer itself (tests/fuzz).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVREL_FUZZ needs clang (libFuzzer): configure with "
                      "-DCMAKE_CXX_COMPILER=clang++")
endif()
if(TAVREL_SANITIZE)
  message(FATAL_ERROR "TAVREL_FUZZ brings its own sanitizers: leave TAVREL_SANITIZE off")
endif()
# -O1 keeps the executions per second up with the sanitizers' checks still in place; the
# library's own assertions catch an index past the end of a container as well.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -O1 -g -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
