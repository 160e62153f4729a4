# Runs velmaris-cli export on a small catalog and compares what it writes.
# Variables: CLI (the program), DATA (tests/data/exporting), OUT (a scratch folder).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT} ${OUT}/site ${OUT}/only)

function(run_cli expect_rc)
  execute_process(COMMAND ${CLI} export ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "velmaris-cli export ${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}${err}")
  endif()
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

# Compared as files: CMake strings do not keep ";" and quotes reliably.
function(expect_file name expected)
  file(WRITE ${OUT}/expected.tmp "${expected}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${OUT}/expected.tmp RESULT_VARIABLE differ)
  if(differ)
    file(READ ${OUT}/${name} actual)
    message(FATAL_ERROR "${name} holds:\n${actual}\nexpected:\n${expected}")
  endif()
endfunction()

# Checked games only, sorted by title, chosen columns by display or attribute name.
run_cli(0 csv ${DATA}/small.xml ${OUT}/games.csv --games checked --sort original
        --fields Number,OriginalTitle,description --delimiter [tab] --linebreaks " / " --titles)
string(ASCII 9 TAB)
expect_file(games.csv "Number${TAB}Original Title${TAB}Description${TAB}Picture\r\n\"3\"${TAB}\"Gamma; \"\"the\"\" third\"${TAB}\"One / Two\"${TAB}\r\n\"2\"${TAB}\"Tom's Beta\"${TAB}\"\"${TAB}\r\n")

run_cli(0 sql ${DATA}/small.xml ${OUT}/games.sql --fields Number,OriginalTitle,Date --no-drop --no-copy-pictures)
expect_file(games.sql "CREATE TABLE games (NUM INT NOT NULL, ORIGINALTITLE TEXT, DATEADD DATE, PRIMARY KEY (NUM));\r\nINSERT INTO games (NUM, ORIGINALTITLE, DATEADD) VALUES (1, 'Alpha', NULL);\r\nINSERT INTO games (NUM, ORIGINALTITLE, DATEADD) VALUES (2, 'Tom''s Beta', NULL);\r\nINSERT INTO games (NUM, ORIGINALTITLE, DATEADD) VALUES (3, 'Gamma; \"the\" third', '2008-05-01');\r\n")

# A table name that would change the statements is refused and nothing is written.
run_cli(2 sql ${DATA}/small.xml ${OUT}/bad.sql --table "games WHERE 1=1 --")
if(EXISTS ${OUT}/bad.sql OR NOT last_err MATCHES "only letters")
  message(FATAL_ERROR "bad table name accepted: ${last_err}")
endif()

file(WRITE ${OUT}/list.tmpl "$$TOTALGAMES:$$ITEM_BEGIN[$$ITEM_NUMBER $$ITEM_APPRECIATION]$$ITEM_END")
file(WRITE ${OUT}/page.tmpl "$$ITEM_ORIGINALTITLE")
run_cli(0 html ${DATA}/small.xml ${OUT}/site/list.html --template ${OUT}/list.tmpl --individual ${OUT}/page.tmpl --zeroes)
expect_file(site/list.html "3:[1 <img src=\"appr0.gif\" alt=\"0/4\" />][2 ][3 <img src=\"appr3.gif\" alt=\"3/4\" />]\r\n")
expect_file(site/list_2.html "Tom's Beta\r\n")
if(NOT EXISTS ${OUT}/site/appr4.gif)
  message(FATAL_ERROR "rating images not copied")
endif()
run_cli(0 html ${DATA}/small.xml ${OUT}/only/list.html --template ${OUT}/list.tmpl --individual ${OUT}/page.tmpl --only individual)
if(EXISTS ${OUT}/only/list.html OR NOT EXISTS ${OUT}/only/list_3.html)
  message(FATAL_ERROR "--only individual wrote the wrong files")
endif()

run_cli(0 qvr ${DATA}/small.xml ${OUT}/copy.qvr --games checked)
run_cli(0 xml ${OUT}/copy.qvr ${OUT}/copy.xml)
file(READ ${OUT}/copy.xml xml)
string(REGEX MATCHALL "<Game " games "${xml}")
list(LENGTH games count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "xml export of the checked games holds ${count} games")
endif()

run_cli(2 csv ${DATA}/small.xml ${OUT}/x.csv --fields Nonsense)
run_cli(2 rtf ${DATA}/small.xml ${OUT}/x.rtf)
run_cli(1 csv ${DATA}/missing.xml ${OUT}/x.csv)
