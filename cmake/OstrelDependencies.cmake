# OpenAL Soft, vorbisfile, libmad, libopenmpt and Loki, as Debian installs
# them. Loki ships no pkg-config file, so it is found by hand.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenAL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(OSTREL_MAD REQUIRED IMPORTED_TARGET mad)
pkg_check_modules(OSTREL_OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)

if(NOT TARGET OpenAL::OpenAL)
    add_library(OpenAL::OpenAL INTERFACE IMPORTED)
    target_include_directories(OpenAL::OpenAL INTERFACE ${OPENAL_INCLUDE_DIR})
    target_link_libraries(OpenAL::OpenAL INTERFACE ${OPENAL_LIBRARY})
endif()

add_library(Ostrel::vorbisfile INTERFACE IMPORTED)
target_link_libraries(Ostrel::vorbisfile INTERFACE PkgConfig::OSTREL_VORBISFILE)
add_library(Ostrel::mad INTERFACE IMPORTED)
target_link_libraries(Ostrel::mad INTERFACE PkgConfig::OSTREL_MAD)
add_library(Ostrel::openmpt INTERFACE IMPORTED)
target_link_libraries(Ostrel::openmpt INTERFACE PkgConfig::OSTREL_OPENMPT)

find_path(OSTREL_LOKI_INCLUDE_DIR loki/SmallObj.h REQUIRED)
find_library(OSTREL_LOKI_LIBRARY loki REQUIRED)
add_library(Ostrel::loki INTERFACE IMPORTED)
target_include_directories(Ostrel::loki INTERFACE ${OSTREL_LOKI_INCLUDE_DIR})
target_link_libraries(Ostrel::loki INTERFACE ${OSTREL_LOKI_LIBRARY})
