# Installs the programs (install components "app", "cli" and "doc") into a scratch prefix and
# checks the layout as a user meets it: the executables in the private program folder, relative
# links to them in the binary folder, the desktop file, metainfo, icons and manual pages where
# desktops and man look for them (and still valid there), and that the program found through the
# link reads the database in the program folder, whatever the working folder.
file(REMOVE_RECURSE ${PREFIX})
foreach(component app cli doc)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                          --component ${component} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed")
  endif()
endforeach()
set(id org.quorvex.Quorvex)
set(expected
    share/applications/${id}.desktop
    share/metainfo/${id}.metainfo.xml
    share/icons/hicolor/scalable/apps/${id}.svg
    share/man/man1/quorvex.1.gz
    share/man/man1/quorvex-cli.1.gz
    share/doc/quorvex/copyright
    share/doc/quorvex/changelog.gz)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${id}.png)
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(program quorvex quorvex-cli)
  set(target ${PREFIX}/${PROGRAMDIR}/${program})
  if(IS_SYMLINK ${target} OR NOT EXISTS ${target})
    message(FATAL_ERROR "${PROGRAMDIR}/${program} is not installed as a file")
  endif()
  set(link ${PREFIX}/bin/${program})
  if(NOT IS_SYMLINK ${link})
    message(FATAL_ERROR "bin/${program} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${link} points_to)
  if(IS_ABSOLUTE "${points_to}")
    message(FATAL_ERROR "bin/${program} points to the absolute path ${points_to}")
  endif()
  file(REAL_PATH ${link} resolved)
  file(REAL_PATH ${target} expected_target)
  if(NOT resolved STREQUAL expected_target)
    message(FATAL_ERROR "bin/${program} leads to ${resolved}, not ${expected_target}")
  endif()
endforeach()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${id}.desktop
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed desktop file does not validate")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                        ${PREFIX}/share/metainfo/${id}.metainfo.xml RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed metainfo does not validate")
endif()

# A database written into the program folder is the one the linked program reads.
set(cli ${PREFIX}/bin/quorvex-cli)
file(WRITE ${PREFIX}/ranges.csv "0.0.0.0,255.255.255.255,installed,layout\n")
execute_process(COMMAND ${cli} build-db --from-csv ${PREFIX}/ranges.csv
                        --out ${PREFIX}/${PROGRAMDIR}/QQWry.Dat RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build-db into the program folder failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QUORVEX_DB ${cli} lookup 1.2.3.4
                WORKING_DIRECTORY ${PREFIX}/share OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\tinstalledlayout\n$")
  message(FATAL_ERROR "bin/quorvex-cli did not read the installed database: '${out}' (${rc})")
endif()
file(REMOVE_RECURSE ${PREFIX})
