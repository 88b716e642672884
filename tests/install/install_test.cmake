# Run by CTest as a script: see CMakeLists.txt beside it.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed
        lib/libostrel.so include/ostrel/ostrel.h include/ostrel/sound_source.h
        lib/cmake/Ostrel/OstrelConfig.cmake lib/cmake/Ostrel/OstrelConfigVersion.cmake
        lib/pkgconfig/ostrel.pc bin/ostrel-play bin/ostrel-record bin/ostrel-info
        share/man/man1/ostrel-play.1 share/man/man1/ostrel-record.1 share/man/man1/ostrel-info.1
        share/bash-completion/completions/ostrel-play share/bash-completion/completions/ostrel-record
        share/bash-completion/completions/ostrel-info)
    file(GLOB found ${prefix}/${installed} ${prefix}/lib/*/${installed})
    if(NOT EXISTS ${prefix}/${installed})
        file(GLOB_RECURSE found ${prefix}/*)
        message(FATAL_ERROR "${installed} was not installed; the prefix holds:\n${found}")
    endif()
endforeach()

# The pages and the completion land as they are in the source tree, the
# completion once under each tool's name (bash-completion looks it up by the
# command).
foreach(tool ostrel-play ostrel-record ostrel-info)
    foreach(pair "share/man/man1/${tool}.1=tools/man/${tool}.1"
                 "share/bash-completion/completions/${tool}=tools/completion/ostrel-tools.bash")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 installed)
        list(GET pair 1 source)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${prefix}/${installed} ${SOURCE_DIR}/${source}
                        RESULT_VARIABLE differs)
        if(NOT differs EQUAL 0)
            message(FATAL_ERROR "${installed} is not ${source}")
        endif()
    endforeach()
endforeach()

# The installed tools find the installed library.
run(${CMAKE_COMMAND} -E env ALSOFT_DRIVERS=null ALSOFT_CONF=/dev/null ${prefix}/bin/ostrel-info --json)
if(NOT run_output MATCHES "\"ostrel\": {\"version\"")
    message(FATAL_ERROR "the installed ostrel-info did not report:\n${run_output}")
endif()

set(example ${SOURCE_DIR}/examples/play_3d.cpp)

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/cmake-build
    -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
    -DOSTREL_EXPECTED_PREFIX=${prefix}
    -DOSTREL_EXAMPLE=${example})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)

# A version the package must refuse: another major version.
file(MAKE_DIRECTORY ${WORK_DIR}/wrong-version)
file(WRITE ${WORK_DIR}/wrong-version/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.16)\nproject(W NONE)\nfind_package(Ostrel 2.0 CONFIG REQUIRED)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/wrong-version -B ${WORK_DIR}/wrong-version/build
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
if(refused EQUAL 0)
    message(FATAL_ERROR "find_package(Ostrel 2.0) accepted version 1.x")
endif()

# Through pkg-config, the way a Makefile would.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig
    ${PKG_CONFIG} --cflags --libs ostrel)
string(STRIP "${run_output}" pc_flags)
if(NOT pc_flags MATCHES "-I${prefix}/include" OR NOT pc_flags MATCHES "-lostrel")
    message(FATAL_ERROR "unexpected pkg-config flags: ${pc_flags}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
run(${CXX} -std=c++17 ${extra} ${example} ${pc_flags} -o ${WORK_DIR}/pc-play_3d)

# Both builds play a short tone on OpenAL Soft's null backend.
if(NOT SOX)
    message(FATAL_ERROR "sox is needed to make the test tone (scripts/install-deps.sh installs it)")
endif()
set(tone ${WORK_DIR}/tone.wav)
run(${SOX} -q -n -r 44100 -c 1 -b 16 ${tone} synth 0.3 sine 440)
foreach(program ${WORK_DIR}/cmake-build/play_3d ${WORK_DIR}/pc-play_3d)
    run(${CMAKE_COMMAND} -E env ALSOFT_DRIVERS=null ALSOFT_CONF=/dev/null
        LD_LIBRARY_PATH=${prefix}/lib ${program} ${tone})
endforeach()
message(STATUS "installed, built with find_package and with pkg-config, and played")
