# OSTREL_FUZZ=ON: every target is built with libFuzzer's coverage hooks and
# ASan+UBSan, so that the fuzzers see into the library and any fault in it
# stops the run. Only the fuzz targets link libFuzzer itself (fuzz/).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OSTREL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++ "
                        "-DCMAKE_C_COMPILER=clang, in a build folder of its own")
endif()
if(NOT OSTREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OSTREL_FUZZ brings ASan+UBSan of its own; leave OSTREL_SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
