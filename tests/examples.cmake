# Golden tests of the shipped example: examples/messy.cpp formatted in each
# main style must give exactly the output kept beside it, which the README
# shows as the before and after.
#
# Included by tests/CMakeLists.txt to register the tests; runs one check when
# called with `cmake -DSTYLE_ARGS=... -DEXPECTED=... -P`.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(examples_dir ${PROJECT_SOURCE_DIR}/examples)
  foreach(style defaults bcl tabs google)
    if(style STREQUAL "bcl")
      set(style_args "-bcl")
    elseif(style STREQUAL "tabs")
      set(style_args "-t")
    elseif(style STREQUAL "google")
      set(style_args "-st google")
    else()
      set(style_args "")
    endif()
    add_test(NAME example.${style}
             COMMAND ${CMAKE_COMMAND} -DKEMPTCPP=$<TARGET_FILE:kemptcpp>
                     -DINPUT=${examples_dir}/messy.cpp
                     -DEXPECTED=${examples_dir}/messy.${style}.cpp
                     "-DSTYLE_ARGS=${style_args}"
                     -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/example.${style}.cpp
                     -P ${CMAKE_CURRENT_LIST_FILE})
  endforeach()
  return()
endif()

separate_arguments(style_list UNIX_COMMAND "${STYLE_ARGS}")
execute_process(COMMAND ${KEMPTCPP} ${style_list} -fi ${INPUT}
                OUTPUT_FILE ${ACTUAL}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kemptcpp ${STYLE_ARGS} exited with ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL}
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "output of kemptcpp ${STYLE_ARGS} differs from ${EXPECTED}")
endif()
