# Fails when a tracked C++ source file differs from what clang-format makes of it.
execute_process(COMMAND git ls-files -- *.h *.cpp *.hpp *.cc
                WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE files RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git ls-files failed")
endif()
if(files STREQUAL "")
  message(FATAL_ERROR "no source files found")
endif()
string(REPLACE "\n" ";" files "${files}")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format finds unformatted files (run scripts/format.sh)")
endif()
