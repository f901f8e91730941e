# Checks that every long option the programs' --help lists is described in their manual page,
# so that the pages keep up with the programs.
# Usage: cmake -DVEMBLO=... -DVEMBLO_RENDER=... -DMAN_DIR=... -P CheckManPages.cmake
foreach(pair "${VEMBLO}|vemblo.1" "${VEMBLO_RENDER}|vemblo-render.1")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 program)
    list(GET pair 1 page)
    execute_process(COMMAND "${program}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program} --help failed: ${result}")
    endif()
    file(READ "${MAN_DIR}/${page}" roff)
    # scdoc escapes the hyphens of options in bold as \-.
    string(REPLACE "\\-" "-" roff "${roff}")
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    foreach(option IN LISTS options)
        string(FIND "${roff}" "${option}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${page} does not describe ${option}, which --help lists")
        endif()
    endforeach()
    message(STATUS "${page}: ${options}")
endforeach()
