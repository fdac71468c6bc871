# Formats a real source tree in several modes and checks that every result
# means the same to the compiler as its input (tests/corpus_check.cpp).
find_package(Threads REQUIRED)
add_executable(corpus_check ${CMAKE_CURRENT_LIST_DIR}/corpus_check.cpp)
target_link_libraries(corpus_check PRIVATE test_support Threads::Threads)

# The corpus is the compiler's own C++ library headers: the folder that
# <vector> is taken from, as the preprocessor reports it in its line markers.
set(corpus_probe ${CMAKE_CURRENT_BINARY_DIR}/corpus_probe.cpp)
file(WRITE ${corpus_probe} "#include <vector>\n")
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -E -x c++ ${corpus_probe}
  OUTPUT_VARIABLE corpus_probe_output
  ERROR_QUIET
  RESULT_VARIABLE corpus_probe_result)
set(CORPUS_DIR "")
if(corpus_probe_result EQUAL 0)
  string(REGEX MATCH "# [0-9]+ \"([^\"]*)/vector\"" corpus_marker "${corpus_probe_output}")
  if(corpus_marker AND IS_DIRECTORY "${CMAKE_MATCH_1}")
    set(CORPUS_DIR "${CMAKE_MATCH_1}")
  endif()
endif()
if(CORPUS_DIR)
  message(STATUS "Corpus checks run on ${CORPUS_DIR}")
else()
  message(STATUS "Corpus checks skipped: the folder of <vector> was not found")
endif()

# The GoogleTest sources of the machine join the corpus when they are there.
set(KEMPT_GTEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for the corpus checks")
set(corpus_sources "")
if(CORPUS_DIR AND IS_DIRECTORY "${KEMPT_GTEST_DIR}")
  set(corpus_sources --sources "${KEMPT_GTEST_DIR}")
  message(STATUS "Corpus checks also run on ${KEMPT_GTEST_DIR}")
endif()

# name | what a second run may still change | formatting arguments. In every
# mode a second run over the output must move no code line (only comments
# may move); with the settings that keep comments where they are, it must
# change nothing at all.
set(corpus_modes
  "defaults|code|"
  "bcl|code|-bcl"
  "t_i8|code|-t -i 8"
  "i2_cc40_nc4|code|-i 2 -cc 40 -nc 4"
  "bcl_qb2|code|-bcl -qb 2"
  "ic_kg|files|-ic -kg"
  "bcl_i2_ic_kg|files|-bcl -i 2 -ic -kg"
  "t_i8_ic_kg|files|-t -i 8 -ic -kg"
  "ic_kg_ki|files|-ic -kg -ki"
  "bcl_i2_ic_kg_ki|files|-bcl -i 2 -ic -kg -ki"
  "ic_cc40_nc4|code|-ic -i 2 -cc 40 -nc 4"
  "bcl_qb2_kg|code|-bcl -qb 2 -kg"
  "ki|code|-ki"
  "t_ki_qb2|code|-t -ki -qb 2"
  "st_google|files|-st google"
  "st_llvm|files|-st llvm"
  "st_attach|files|-st attach"
  "st_google_t_qb2|files|-st google -t -qb 2"
  "cb|code|-cb"
  "kc_cb_ic_kg_ki_qb2|files|-kc -cb -ic -kg -ki -qb 2"
  "st_llvm_fb_gl|files|-st llvm -fb -gl"
  "st_auto|code|-st auto")
foreach(mode ${corpus_modes})
  string(REPLACE "|" ";" mode_fields "${mode}")
  list(GET mode_fields 0 mode_name)
  list(GET mode_fields 1 mode_converge)
  list(GET mode_fields 2 mode_text)
  separate_arguments(mode_args UNIX_COMMAND "${mode_text}")
  add_test(NAME corpus.${mode_name}
    COMMAND corpus_check ${corpus_sources} --converge ${mode_converge}
            $<TARGET_FILE:kemptcpp> "${CORPUS_DIR}" ${mode_args})
  set_tests_properties(corpus.${mode_name} PROPERTIES TIMEOUT 3600 SKIP_RETURN_CODE 77)
endforeach()

# name | seed | formatting arguments. Each file is also formatted with -ln on
# ranges drawn from the seed (corpus_check --ranges): the lines outside them
# must come out as read, one range over the whole file must give the
# whole-file result, and each range alone must give the whole-file lines of
# it wherever no move crosses its edges. Without -kc: with it, a continuation
# whose statement begins above a range is placed from that line as read, and
# the check cannot tell such lines from the text alone.
set(corpus_range_modes
  "ln_defaults|1|"
  "ln_bcl_i2_ic_kg|2|-bcl -i 2 -ic -kg")
foreach(mode ${corpus_range_modes})
  string(REPLACE "|" ";" mode_fields "${mode}")
  list(GET mode_fields 0 mode_name)
  list(GET mode_fields 1 mode_seed)
  list(GET mode_fields 2 mode_text)
  separate_arguments(mode_args UNIX_COMMAND "${mode_text}")
  add_test(NAME corpus.${mode_name}
    COMMAND corpus_check ${corpus_sources} --ranges ${mode_seed}
            $<TARGET_FILE:kemptcpp> "${CORPUS_DIR}" ${mode_args})
  set_tests_properties(corpus.${mode_name} PROPERTIES TIMEOUT 3600 SKIP_RETURN_CODE 77)
endforeach()

# UTF-8 text in comments, literals and a raw string, formatted with a
# configuration file: every byte above 0x7F must stay, with a file that sets
# only the layout and with the installed sample used as it is.
set(utf8_fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures/utf8)
foreach(config_mode
    "layout_only|${CMAKE_CURRENT_LIST_DIR}/fixtures/utf8_layout.cfg"
    "sample|${PROJECT_SOURCE_DIR}/doc/KemptCPP.Cfg.sample")
  string(REPLACE "|" ";" config_fields "${config_mode}")
  list(GET config_fields 0 config_name)
  list(GET config_fields 1 config_file)
  add_test(NAME corpus.utf8_config_${config_name}
    COMMAND corpus_check --converge code --non-ascii kept
            $<TARGET_FILE:kemptcpp> ${utf8_fixtures} -fnc ${config_file})
  set_tests_properties(corpus.utf8_config_${config_name} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
