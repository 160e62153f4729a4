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
if(NOT EXISTS ${programFolder}/sample.qvr OR NOT EXISTS ${programFolder}/default.xml)
  message(FATAL_ERROR "the sample catalog or default.xml was not installed")
endif()
execute_process(COMMAND chmod -R a-w ${programFolder})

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

# The window program keeps running until it is closed: it must still be running when stopped.
execute_process(COMMAND ${runAs} ${prefix}/bin/velmaris ${programFolder}/sample.qvr
  WORKING_DIRECTORY ${home} TIMEOUT 8 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc MATCHES "timeout")
  message(FATAL_ERROR "velmaris ended early (${rc}): ${out}${err}")
endif()
if(NOT EXISTS ${home}/.local/share/velmaris/default.xml)
  message(FATAL_ERROR "the user's program folder was not made: ${out}${err}")
endif()
execute_process(COMMAND chmod -R u+w ${WORK})
message(STATUS "installed programs ran from ${prefix}/bin")
