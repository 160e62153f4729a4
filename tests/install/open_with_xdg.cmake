# Installs the build into a fresh prefix and opens a catalog with xdg-open as a user without a
# desktop environment would (a display, no desktop session): the MIME type is told by content and
# the installed desktop entry starts `velmaris` with the file. A stand-in `velmaris` on the PATH
# records what it was given instead of opening a window.
set(prefix ${WORK}/prefix)
set(home ${WORK}/home)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${home} ${WORK}/stub)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
execute_process(COMMAND update-mime-database ${prefix}/share/mime RESULT_VARIABLE rc1)
execute_process(COMMAND update-desktop-database ${prefix}/share/applications RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "the MIME or desktop database could not be built")
endif()
file(WRITE ${WORK}/stub/velmaris "#!/bin/sh\nprintf '%s\\n' \"$@\" > '${WORK}/opened'\n")
file(CHMOD ${WORK}/stub/velmaris PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# A catalog under its usual name, and one renamed: the binary header alone must tell it.
file(COPY_FILE ${prefix}/libexec/velmaris/sample.qvr ${home}/catalog.qvr)
file(COPY_FILE ${prefix}/libexec/velmaris/sample.qvr "${home}/games backup.dat")

foreach(name catalog.qvr "games backup.dat")
  file(REMOVE ${WORK}/opened)
  execute_process(COMMAND env -i DISPLAY=:99 HOME=${home} PATH=${WORK}/stub:/usr/bin:/bin
                          XDG_DATA_DIRS=${prefix}/share:/usr/share XDG_DATA_HOME=${home}/.local/share
                          XDG_CONFIG_HOME=${home}/.config
                          sh -c "xdg-mime query filetype \"$1\" && xdg-open \"$1\"" sh "${home}/${name}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "application/x-velmaris-catalog")
    message(FATAL_ERROR "xdg-open ${name} failed (${rc}): ${out}${err}")
  endif()
  if(NOT EXISTS ${WORK}/opened)
    message(FATAL_ERROR "xdg-open ${name} did not start velmaris: ${out}${err}")
  endif()
  file(READ ${WORK}/opened opened)
  if(NOT opened STREQUAL "${home}/${name}\n")
    message(FATAL_ERROR "velmaris was started with '${opened}' for ${name}")
  endif()
endforeach()
