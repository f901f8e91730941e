# Runs a scene generator and checks that it writes exactly the committed scene.
# Usage: cmake -DPYTHON=... -DSCRIPT=... -DEXPECTED=... -P CompareScriptOutput.cmake
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SCRIPT} failed: ${result}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${SCRIPT} no longer writes ${EXPECTED}: run it again and commit the scene")
endif()
message(STATUS "${SCRIPT} writes ${EXPECTED}")
