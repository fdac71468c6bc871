# Checks of the shipped documentation: the manual pages render without a
# single groff warning, they name every directive the program knows and
# nothing else, and the sample configuration file is read without errors,
# gives the documented defaults, and every setting line in it takes effect.
#
# This file is included by tests/CMakeLists.txt to register the tests, and
# runs the checks itself when called with `cmake -DMODE=... -P`.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(docs_dir ${PROJECT_SOURCE_DIR}/doc)
  set(docs_script ${CMAKE_CURRENT_LIST_FILE})

  # groff reports problems on standard error but often still exits with 0,
  # so any text there fails the test.
  find_program(GROFF_EXECUTABLE groff)
  foreach(page kemptcpp crlfix)
    set(test_name manpage_${page}_renders_without_warnings)
    add_test(NAME ${test_name}
             COMMAND sh -c [[
warnings=$("$1" -man -Tutf8 -ww -z "$2" 2>&1 >/dev/null)
status=$?
if [ -n "$warnings" ]; then printf '%s\n' "$warnings"; exit 1; fi
exit $status
]] sh "${GROFF_EXECUTABLE}" ${docs_dir}/${page}.1)
    if(NOT GROFF_EXECUTABLE)
      # Shown as "Not Run (Disabled)" rather than silently missing.
      set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()

  add_test(NAME manpage_kemptcpp_names_exactly_the_program_directives
           COMMAND ${CMAKE_COMMAND} -DMODE=directives -DKEMPTCPP=$<TARGET_FILE:kemptcpp>
                   -DPAGE=${docs_dir}/kemptcpp.1
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/manpage_directives -P ${docs_script})

  add_test(NAME manpage_kemptcpp_synopsis_names_every_program_directive
           COMMAND ${CMAKE_COMMAND} -DMODE=synopsis -DKEMPTCPP=$<TARGET_FILE:kemptcpp>
                   -DPAGE=${docs_dir}/kemptcpp.1
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/manpage_synopsis -P ${docs_script})

  add_test(NAME sample_config_reads_without_errors_and_every_line_takes_effect
           COMMAND ${CMAKE_COMMAND} -DMODE=sample_config -DKEMPTCPP=$<TARGET_FILE:kemptcpp>
                   -DSAMPLE=${docs_dir}/KemptCPP.Cfg.sample -DPAGE=${docs_dir}/kemptcpp.1
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/sample_config -P ${docs_script})
  return()
endif()

# ---- script mode -----------------------------------------------------------

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "directives" OR MODE STREQUAL "synopsis")
  # The whole help of --help lists every directive at the start of a line;
  # "-?" is only named beside "-h".
  execute_process(COMMAND ${KEMPTCPP} --help INPUT_FILE /dev/null
                  OUTPUT_VARIABLE help RESULT_VARIABLE status)
  string(REGEX MATCHALL "\n--?[a-z0-9]+" program_directives "${help}")
  string(REPLACE "\n" "" program_directives "${program_directives}")
  if(help MATCHES " -[?] ")
    list(APPEND program_directives "-?")
  endif()
  if(NOT program_directives)
    message(FATAL_ERROR "kemptcpp --help (status ${status}) listed no directives:\n${help}")
  endif()
endif()

if(MODE STREQUAL "synopsis")
  # Every directive appears in the SYNOPSIS, named styles, layout settings and
  # the run in place included, and nothing else does.
  file(STRINGS ${PAGE} page_lines)
  set(in_synopsis FALSE)
  set(synopsis_directives "")
  foreach(line IN LISTS page_lines)
    if(line MATCHES "^\\.SH ")
      set(in_synopsis FALSE)
      if(line STREQUAL ".SH SYNOPSIS")
        set(in_synopsis TRUE)
      endif()
    elseif(in_synopsis)
      string(REGEX MATCHALL "\\\\-(\\\\-)?[a-z0-9?]+" tags "${line}")
      string(REPLACE "\\-" "-" tags "${tags}")
      list(APPEND synopsis_directives ${tags})
    endif()
  endforeach()
  set(missing ${program_directives})
  if(synopsis_directives)
    list(REMOVE_ITEM missing ${synopsis_directives})
  endif()
  set(unknown ${synopsis_directives})
  list(REMOVE_ITEM unknown ${program_directives})
  if(missing OR unknown)
    message(FATAL_ERROR "directives of the program: ${program_directives}\n"
                        "directives in the SYNOPSIS of ${PAGE}: ${synopsis_directives}\n"
                        "not in the SYNOPSIS: ${missing}\nnot in the program: ${unknown}")
  endif()
  return()
endif()

if(MODE STREQUAL "directives")

  # The directives the page documents: the tag lines of the items in OPTIONS.
  file(STRINGS ${PAGE} page_lines)
  set(in_options FALSE)
  set(after_tp FALSE)
  set(page_directives "")
  foreach(line IN LISTS page_lines)
    if(line MATCHES "^\\.SH ")
      set(in_options FALSE)
      if(line STREQUAL ".SH OPTIONS")
        set(in_options TRUE)
      endif()
    elseif(in_options AND after_tp)
      string(REGEX MATCHALL "\\\\-(\\\\-)?[a-z0-9?]+" tags "${line}")
      string(REPLACE "\\-" "-" tags "${tags}")
      list(APPEND page_directives ${tags})
    endif()
    set(after_tp FALSE)
    if(in_options AND line STREQUAL ".TP")
      set(after_tp TRUE)
    endif()
  endforeach()

  if(NOT page_directives)
    message(FATAL_ERROR "found no directive items in OPTIONS of ${PAGE}")
  endif()
  set(missing ${program_directives})
  list(REMOVE_ITEM missing ${page_directives})
  set(unknown ${page_directives})
  list(REMOVE_ITEM unknown ${program_directives})
  if(missing OR unknown)
    message(FATAL_ERROR "directives of the program: ${program_directives}\n"
                        "directives in OPTIONS of ${PAGE}: ${page_directives}\n"
                        "not documented: ${missing}\nnot in the program: ${unknown}")
  endif()
  return()
endif()

if(NOT MODE STREQUAL "sample_config")
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

# The report of a run that reads a configuration file without any setting
# lines: the command-line defaults, the character filter off.
set(default_report
"Function Line Spacing              : 2
Use Tabs In Indenting              : No
Indent Spacing Length              : 4
Comments With Code                 : 50
Comments With No Code              : 0
Remove Non-ASCII Chars             : No
Non-Ascii Chars In Quotes To Octal : No
Open Braces On New Line            : Yes
Program Output                     : Yes
Internal Queue Buffer Size         : 10
")

file(READ ${SAMPLE} sample)
set(source "int main()\n{\n\treturn 0; // done\n}")
file(WRITE ${WORK_DIR}/input.cpp "${source}")

# Runs kemptcpp with `config_text` as its configuration file; sets `stdout`
# to what it printed and `formatted` to the text it wrote. A failure to run
# or a status other than 0 ends the test.
function(run_with_config name config_text)
  set(config_file ${WORK_DIR}/${name}.cfg)
  set(output_file ${WORK_DIR}/${name}.out)
  file(WRITE ${config_file} "${config_text}")
  execute_process(COMMAND ${KEMPTCPP} -fnc ${config_file} -fi ${WORK_DIR}/input.cpp
                          -fo ${output_file}
                  INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "[${name}] kemptcpp exited with '${status}':\n${out}")
  endif()
  file(READ ${output_file} text)
  set(stdout "${out}" PARENT_SCOPE)
  set(formatted "${text}" PARENT_SCOPE)
  set(config_file ${config_file} PARENT_SCOPE)
endfunction()

# Fails unless `actual` begins with `expected`.
function(expect_prefix name what expected actual)
  string(LENGTH "${expected}" length)
  string(SUBSTRING "${actual}" 0 ${length} head)
  if(NOT head STREQUAL expected)
    message(FATAL_ERROR "[${name}] ${what} differs.\n--- expected (start):\n${expected}"
                        "\n--- actual:\n${actual}\n---")
  endif()
endfunction()

# The sample as shipped: no errors, the defaults of a configuration run, and
# the source laid out with them.
run_with_config(as_shipped "${sample}")
expect_prefix(as_shipped "report" "\n0 Errors In ${config_file} Config File.\n\n${default_report}"
              "${stdout}")
string(REPEAT " " 37 to_column_50)  # after the 13 columns of "    return 0;"
set(expected_text "int main()\n{\n    return 0;${to_column_50}// done\n}\n")
if(NOT formatted STREQUAL expected_text)
  message(FATAL_ERROR "[as_shipped] formatted text differs.\n--- expected:\n${expected_text}"
                      "\n--- actual:\n${formatted}\n---")
endif()

# Fails unless the manual page has an item for the configuration keyword.
function(expect_documented name keyword)
  file(READ ${PAGE} page)
  string(FIND "${page}" ".BI \"${keyword} = \"" documented)
  if(documented EQUAL -1)
    message(FATAL_ERROR "[${name}] ${PAGE} has no item for ${keyword}")
  endif()
endfunction()

# Every setting line of the sample is read: changing its value changes the
# report. A misspelt keyword would be ignored without a message and fail here.
function(check_line_takes_effect name sample_line changed_line report_line changed_report_line)
  string(FIND "${sample}" "\n${sample_line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "[${name}] the sample has no line '${sample_line}'")
  endif()
  string(REPLACE "\n${sample_line}\n" "\n${changed_line}\n" changed "${sample}")
  string(REPLACE "${report_line}\n" "${changed_report_line}\n" report "${default_report}")
  if(report STREQUAL default_report)
    message(FATAL_ERROR "[${name}] no report line '${report_line}'")
  endif()
  run_with_config(${name} "${changed}")
  expect_prefix(${name} "report" "\n0 Errors In ${config_file} Config File.\n\n${report}"
                "${stdout}")
  string(REGEX MATCH "^([A-Z_]+) =" keyword "${changed_line}")
  expect_documented(${name} "${CMAKE_MATCH_1}")
endfunction()

check_line_takes_effect(function_spacing
  "FUNCTION_SPACING = 2" "FUNCTION_SPACING = 3"
  "Function Line Spacing              : 2" "Function Line Spacing              : 3")
check_line_takes_effect(use_tabs
  "USE_TABS = NO" "USE_TABS = YES"
  "Use Tabs In Indenting              : No" "Use Tabs In Indenting              : Yes")
check_line_takes_effect(indent_spacing
  "INDENT_SPACING = 4" "INDENT_SPACING = 2"
  "Indent Spacing Length              : 4" "Indent Spacing Length              : 2")
check_line_takes_effect(comments_with_code
  "COMMENTS_WITH_CODE = 50" "COMMENTS_WITH_CODE = 40"
  "Comments With Code                 : 50" "Comments With Code                 : 40")
check_line_takes_effect(comments_with_nocode
  "COMMENTS_WITH_NOCODE = 0" "COMMENTS_WITH_NOCODE = 8"
  "Comments With No Code              : 0" "Comments With No Code              : 8")
check_line_takes_effect(leave_graphic_chars_uncommented
  "; LEAVE_GRAPHIC_CHARS = YES" "LEAVE_GRAPHIC_CHARS = YES"
  "Remove Non-ASCII Chars             : No"
  "Remove Non-ASCII Chars             : Yes But Not Graphic Chars")
check_line_takes_effect(ascii_chars_only_uncommented
  "; ASCII_CHARS_ONLY = YES" "ASCII_CHARS_ONLY = YES"
  "Remove Non-ASCII Chars             : No"
  "Remove Non-ASCII Chars             : Yes")
check_line_takes_effect(nonascii_quotes_to_octal
  "NONASCII_QUOTES_TO_OCTAL = NO" "NONASCII_QUOTES_TO_OCTAL = YES"
  "Non-Ascii Chars In Quotes To Octal : No" "Non-Ascii Chars In Quotes To Octal : Yes")
check_line_takes_effect(place_brace_on_new_line
  "PLACE_BRACE_ON_NEW_LINE = YES" "PLACE_BRACE_ON_NEW_LINE = NO"
  "Open Braces On New Line            : Yes" "Open Braces On New Line            : No")
check_line_takes_effect(queue_buffer
  "QUEUE_BUFFER = 10" "QUEUE_BUFFER = 20"
  "Internal Queue Buffer Size         : 10" "Internal Queue Buffer Size         : 20")

# The settings beyond the classic layout report a line only when they are not
# at their default: changing the value adds that line after the classic ten.
function(check_line_adds_report_line name sample_line changed_line added_report_line)
  string(FIND "${sample}" "\n${sample_line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "[${name}] the sample has no line '${sample_line}'")
  endif()
  string(REPLACE "\n${sample_line}\n" "\n${changed_line}\n" changed "${sample}")
  run_with_config(${name} "${changed}")
  expect_prefix(${name} "report"
                "\n0 Errors In ${config_file} Config File.\n\n${default_report}${added_report_line}\n"
                "${stdout}")
  string(REGEX MATCH "^;? ?([A-Z_0-9]+) =" keyword "${changed_line}")
  expect_documented(${name} "${CMAKE_MATCH_1}")
endfunction()

check_line_adds_report_line(indent_comments
  "INDENT_COMMENTS = NO" "INDENT_COMMENTS = YES"
  "Indent Comments                    : Yes")
check_line_adds_report_line(keep_comment_gap
  "KEEP_COMMENT_GAP = NO" "KEEP_COMMENT_GAP = YES"
  "Keep Comment Gap                   : Yes")
check_line_adds_report_line(keep_inline_comments
  "KEEP_INLINE_COMMENTS = NO" "KEEP_INLINE_COMMENTS = YES"
  "Keep Inline Comments               : Yes")
check_line_adds_report_line(indent_namespaces
  "INDENT_NAMESPACES = YES" "INDENT_NAMESPACES = NO"
  "Indent Namespaces                  : No")
check_line_adds_report_line(access_label_indent_uncommented
  "; ACCESS_LABEL_INDENT = 1" "ACCESS_LABEL_INDENT = 1"
  "Access Label Indent                : 1")
check_line_adds_report_line(indent_case_labels
  "INDENT_CASE_LABELS = YES" "INDENT_CASE_LABELS = NO"
  "Indent Case Labels                 : No")
check_line_adds_report_line(directives_at_column_0
  "DIRECTIVES_AT_COLUMN_0 = NO" "DIRECTIVES_AT_COLUMN_0 = YES"
  "Directives At Column 0             : Yes")
check_line_adds_report_line(keep_continuation
  "KEEP_CONTINUATION = NO" "KEEP_CONTINUATION = YES"
  "Keep Continuation                  : Yes")
check_line_adds_report_line(cuddle_braces
  "CUDDLE_BRACES = NO" "CUDDLE_BRACES = YES"
  "Cuddle Braces                      : Yes")
check_line_adds_report_line(balance_conditionals
  "BALANCE_CONDITIONALS = NO" "BALANCE_CONDITIONALS = YES"
  "Balance Conditionals               : Yes")
check_line_adds_report_line(function_brace_on_new_line
  "FUNCTION_BRACE_ON_NEW_LINE = NO" "FUNCTION_BRACE_ON_NEW_LINE = YES"
  "Function Brace On New Line         : Yes")
check_line_adds_report_line(goto_labels_at_column_0
  "GOTO_LABELS_AT_COLUMN_0 = NO" "GOTO_LABELS_AT_COLUMN_0 = YES"
  "Goto Labels At Column 0            : Yes")

# A style applies where it stands: every later line of the sample overrides
# the fields it lists, except the access labels, which the sample leaves out.
string(REPLACE "\n; STYLE = GOOGLE\n" "\nSTYLE = GOOGLE\n" styled "${sample}")
if(styled STREQUAL sample)
  message(FATAL_ERROR "[style] the sample has no line '; STYLE = GOOGLE'")
endif()
run_with_config(style "${styled}")
expect_prefix(style "report"
              "\n0 Errors In ${config_file} Config File.\n\n${default_report}Style                              : google\nAccess Label Indent                : 1\n"
              "${stdout}")
expect_documented(style STYLE)

# PROGRAM_OUTPUT = NO silences the report itself, so its row expects silence.
string(REPLACE "\nPROGRAM_OUTPUT = YES\n" "\nPROGRAM_OUTPUT = NO\n" quiet "${sample}")
if(quiet STREQUAL sample)
  message(FATAL_ERROR "[program_output] the sample has no line 'PROGRAM_OUTPUT = YES'")
endif()
run_with_config(program_output "${quiet}")
if(NOT stdout STREQUAL "")
  message(FATAL_ERROR "[program_output] expected no console output, got:\n${stdout}")
endif()
if(NOT formatted STREQUAL expected_text)
  message(FATAL_ERROR "[program_output] formatted text differs:\n${formatted}")
endif()
expect_documented(program_output PROGRAM_OUTPUT)
