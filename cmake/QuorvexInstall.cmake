# Installed layout. The programs look for QQWry.Dat in the folder of their own executable
# (symlinks resolved), so both executables and the database share one private folder under the
# library folder, and the binary folder holds relative symlinks to them.
include(GNUInstallDirs)

set(QUORVEX_INSTALL_PROGRAMDIR "${CMAKE_INSTALL_LIBDIR}/quorvex" CACHE STRING
    "Folder, relative to the prefix, for the executables and QQWry.Dat")
GNUInstallDirs_get_absolute_install_dir(QUORVEX_INSTALL_FULL_PROGRAMDIR QUORVEX_INSTALL_PROGRAMDIR
                                        PROGRAMDIR)

# Installs `target` into the program folder and a symlink of the same name in the binary folder.
function(quorvex_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${QUORVEX_INSTALL_PROGRAMDIR}
          COMPONENT ${component})
  file(RELATIVE_PATH relative ${CMAKE_INSTALL_FULL_BINDIR}
       ${QUORVEX_INSTALL_FULL_PROGRAMDIR}/${target})
  set(link ${CMAKE_BINARY_DIR}/install-links/${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${relative} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()
