# cmake -DPROGRAM=tarnwick-cli -DOUTPUT=tarnwick-cli.1 -P WriteManPage.cmake
execute_process(COMMAND ${PROGRAM} help --man
                OUTPUT_FILE ${OUTPUT}.new
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT}.new)
    message(FATAL_ERROR "${PROGRAM} help --man failed: ${status}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
