# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake: gzip -9n, so the
# result is the same on every build (no name, no time stamp in it).
execute_process(COMMAND gzip -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${INPUT}: ${result}")
endif()
