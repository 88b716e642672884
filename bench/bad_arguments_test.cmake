# Runs the benchmark programs on bad command lines: each must exit 2 with one
# line on standard error saying what was wrong, and --help must exit 0 with
# the usage. Called with -DBENCH_DIR=<folder of the programs>.

# program|arguments (comma-separated)|exit status|what the output must say
set(cases
    "ostrel-bench-decoders|--bogus|2|unknown option '--bogus'"
    "ostrel-bench-decoders|stray|2|unexpected argument 'stray'"
    "ostrel-bench-decoders|--repeat,5x|2|--repeat wants a whole number, not '5x'"
    "ostrel-bench-decoders|--min-time,nan|2|--min-time wants a number, not 'nan'"
    "ostrel-bench-streaming|--seconds|2|--seconds needs a value"
    "ostrel-bench-streaming|--seconds,1e999|2|--seconds wants a number"
    "ostrel-bench-latency|a,b|2|one FILE at most"
    "ostrel-bench-latency|--repeat,99999999999|2|--repeat wants a whole number"
    "ostrel-bench-latency|--help|0|usage: ostrel-bench-latency \\[--repeat R\\] \\[--output\\] \\[FILE\\]"
    "ostrel-bench-yardstick|--rounds,two|2|--rounds wants a whole number, not 'two'"
    "ostrel-bench-yardstick|a.ogg,b.ogg|2|one FILE at most"
    "ostrel-bench-yardstick|/nonexistent/x.ogg|1|cannot read /nonexistent/x.ogg"
    "ostrel-bench-effects|--bogus|2|unknown option '--bogus'"
    "ostrel-bench-effects|--rounds,two|2|--rounds wants a whole number, not 'two'"
    "ostrel-bench-streaming|-h|0|usage: ostrel-bench-streaming \\[--seconds S\\] \\[--repeat R\\] \\[--output\\] \\[FILE...\\]")

set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 program)
    list(GET fields 1 arguments)
    list(GET fields 2 expected)
    list(GET fields 3 says)
    string(REPLACE "," ";" arguments "${arguments}")
    execute_process(COMMAND ${BENCH_DIR}/${program} ${arguments}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected STREQUAL "0")
        set(text "${out}")
        set(lines 0)  # the usage may take several lines; standard error stays empty
    else()
        set(text "${err}")
        set(lines 1)
    endif()
    string(REGEX MATCHALL "\n" breaks "${err}")
    list(LENGTH breaks errLines)
    if(NOT status STREQUAL expected OR NOT text MATCHES "${says}" OR NOT errLines EQUAL lines)
        message(SEND_ERROR "${program} ${arguments}: exit ${status} (want ${expected}), "
                           "${errLines} error lines (want ${lines}), output:\n${out}${err}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} bad command lines were not answered as they should be")
endif()
