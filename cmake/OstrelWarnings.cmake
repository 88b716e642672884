# One place for the warning flags every target of the project gets.
function(ostrel_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wconversion -Wnon-virtual-dtor -Woverloaded-virtual
        $<$<BOOL:${OSTREL_WERROR}>:-Werror>)
endfunction()
