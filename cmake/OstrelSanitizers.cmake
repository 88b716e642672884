# OSTREL_SANITIZE=address builds everything with ASan and UBSan,
# OSTREL_SANITIZE=thread with TSan.
if(OSTREL_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(OSTREL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT OSTREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OSTREL_SANITIZE must be empty, address or thread, not '${OSTREL_SANITIZE}'")
endif()
