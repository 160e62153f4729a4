# Installs the build into a fresh prefix, makes the installed program folder read-only and runs
# the installed programs from bin/ with a private home.
set(prefix ${WORK}/prefix)
set(home ${WORK}/home)
if(EXISTS ${WORK})
  execute_process(COMMAND chmod -R u+w ${WORK})
  file(REMOVE_RECURSE ${WORK})
endif()
file(MAKE_DIRECTORY ${home})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
foreach(program velmaris velmaris-cli)
  if(NOT IS_SYMLINK ${prefix}/bin/${program} OR NOT EXISTS ${prefix}/bin/${program})
    message(FATAL_ERROR "bin/${program} is missing or not a link into the program folder")
  endif()
endforeach()
set(programFolder ${prefix}/libexec/velmaris)
if(NOT EXISTS ${programFolder}/sample.qvr OR NOT EXISTS ${programFolder}/default.xml
   OR NOT EXISTS ${programFolder}/velmaris.installed)
  message(FATAL_ERROR "the sample catalog, default.xml or the install marker was not installed")
endif()
foreach(file share/applications/org.velmaris.GameCatalog.desktop share/metainfo/org.velmaris.GameCatalog.metainfo.xml
             share/icons/hicolor/scalable/apps/org.velmaris.GameCatalog.svg share/mime/packages/org.velmaris.GameCatalog.xml
             share/man/man1/velmaris.1.gz share/man/man1/velmaris-cli.1.gz
             share/bash-completion/completions/velmaris share/bash-completion/completions/velmaris-cli)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()

# The shipped scripts, each one listed by the installed program.
execute_process(COMMAND ${prefix}/bin/velmaris-cli script list --scripts ${programFolder}/Scripts --cache ${WORK}/scripts.ini
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(script wikipedia.ifs steam.ifs wikidata.ifs igdb.ifs)
  if(NOT EXISTS ${programFolder}/Scripts/${script} OR NOT out MATCHES "${script}")
    message(FATAL_ERROR "the shipped script ${script} was not installed or not listed (${rc}): ${out}${err}")
  endif()
endforeach()

# A package update adds a template; the user's folder was made by an earlier version, which copied
# every shipped file there once.
file(COPY_FILE ${programFolder}/Templates/Cards.vgr "${programFolder}/Templates/Added by update.vgr")
set(oldCopy ${home}/.local/share/velmaris)
file(MAKE_DIRECTORY ${oldCopy}/Templates ${oldCopy}/Scripts)
file(COPY_FILE ${programFolder}/default.xml ${oldCopy}/default.xml)
file(COPY_FILE ${programFolder}/Templates/Cards.vgr ${oldCopy}/Templates/Cards.vgr)
file(COPY_FILE ${programFolder}/Scripts/wikipedia.ifs ${oldCopy}/Scripts/wikipedia.ifs)
file(APPEND ${oldCopy}/Scripts/wikipedia.ifs "// changed by the user\n")
file(COPY_FILE ${programFolder}/default.xml ${oldCopy}/prefs.xml)

execute_process(COMMAND chmod -R a-w ${programFolder})
file(GLOB_RECURSE before LIST_DIRECTORIES true ${programFolder}/*)

# Root may write anywhere: run the programs as an ordinary user, so that the read-only folder counts.
set(runAs "")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv REQUIRED)
  set(runAs ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
  execute_process(COMMAND chmod -R a+rwX ${home})
endif()

set(ENV{HOME} ${home})
set(ENV{XDG_DATA_HOME} ${home}/.local/share)
set(ENV{XDG_CONFIG_HOME} ${home}/.config)
set(ENV{XDG_CACHE_HOME} ${home}/.cache)
unset(ENV{XDG_RUNTIME_DIR})
set(ENV{QT_QPA_PLATFORM} offscreen)

execute_process(COMMAND ${runAs} ${prefix}/bin/velmaris-cli info ${programFolder}/sample.qvr
  WORKING_DIRECTORY ${home} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Games: +[1-9]")
  message(FATAL_ERROR "velmaris-cli info failed (${rc}): ${out}${err}")
endif()
if(NOT err MATCHES "wikipedia.ifs")
  message(FATAL_ERROR "the user's changed script was not reported: ${err}")
endif()
foreach(gone default.xml Templates/Cards.vgr prefs.xml)
  if(EXISTS ${oldCopy}/${gone})
    message(FATAL_ERROR "${gone} is still in the user's folder")
  endif()
endforeach()
if(NOT EXISTS ${oldCopy}/Scripts/wikipedia.ifs OR NOT EXISTS ${home}/.config/velmaris/prefs.xml)
  message(FATAL_ERROR "the user's changed script or preferences were lost")
endif()

# The template the update added is found, although the user's folder predates it.
execute_process(COMMAND ${runAs} ${prefix}/bin/velmaris-cli print "Added by update" ${programFolder}/sample.qvr ${home}/cards.pdf
  WORKING_DIRECTORY ${home} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${home}/cards.pdf)
  message(FATAL_ERROR "the template added by the update was not found (${rc}): ${out}${err}")
endif()

# The window program keeps running until it is closed: it must still be running when stopped.
execute_process(COMMAND ${runAs} ${prefix}/bin/velmaris ${programFolder}/sample.qvr
  WORKING_DIRECTORY ${home} TIMEOUT 8 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc MATCHES "timeout")
  message(FATAL_ERROR "velmaris ended early (${rc}): ${out}${err}")
endif()

# Root may write into the program folder, yet an installed copy does not.
execute_process(COMMAND ${prefix}/bin/velmaris-cli info ${programFolder}/sample.qvr
  WORKING_DIRECTORY ${home} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

# Nothing was written into the program folder.
file(GLOB_RECURSE after LIST_DIRECTORIES true ${programFolder}/*)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "files appeared in the program folder: ${after}")
endif()
execute_process(COMMAND chmod -R u+w ${WORK})
message(STATUS "installed programs ran from ${prefix}/bin")
