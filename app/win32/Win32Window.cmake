# The Windows part of app/CMakeLists.txt: the native Win32 view (quorvex_app_win32) and
# quorvex.exe with its icon, manifest and version resource. Included from app/CMakeLists.txt, so
# paths are those of the app folder and the executable lands where the Linux one does.
enable_language(RC)

add_library(quorvex_app_win32 STATIC
  win32/dpi.cpp
  win32/frm_main_window.cpp
  win32/shell_launch.cpp
  win32/shown_rows.cpp
  win32/user_settings.cpp
)
target_link_libraries(quorvex_app_win32 PUBLIC quorvex_app_form comctl32 comdlg32 shell32 ole32
                                               advapi32 gdi32 user32)
target_compile_definitions(quorvex_app_win32 PRIVATE QUORVEX_VERSION_TEXT="${PROJECT_VERSION}")

# The .ico holds the sizes Windows asks for at 100 % to 200 % and the 256 size as PNG, the way
# the shell's own icons hold it.
find_program(QUORVEX_ICOTOOL NAMES icotool REQUIRED)
set(QUORVEX_ICO_SIZES 16 20 24 32 40 48 64 256)
set(QUORVEX_ICO_PNGS)
set(QUORVEX_ICO_ARGS)
foreach(size ${QUORVEX_ICO_SIZES})
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}.png)
  quorvex_render_icon(${size} ${png})
  list(APPEND QUORVEX_ICO_PNGS ${png})
  if(size EQUAL 256)
    list(APPEND QUORVEX_ICO_ARGS --raw=${png})
  else()
    list(APPEND QUORVEX_ICO_ARGS ${png})
  endif()
endforeach()
# Internal cache entries: quorvex_windows_resources reads them from other folders too.
set(QUORVEX_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/icons/quorvex.ico CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${QUORVEX_ICON_FILE}
  COMMAND ${QUORVEX_ICOTOOL} --create --output=${QUORVEX_ICON_FILE} ${QUORVEX_ICO_ARGS}
  DEPENDS ${QUORVEX_ICO_PNGS}
  COMMENT "Making the Windows icon"
  VERBATIM)
add_custom_target(quorvex_windows_icon DEPENDS ${QUORVEX_ICON_FILE})

# The version resource's numbers are 16 bits each: 1.0.20180126 becomes 1,0,2018,126.
math(EXPR QUORVEX_VERSION_HIGH "${PROJECT_VERSION_PATCH} / 10000")
math(EXPR QUORVEX_VERSION_LOW "${PROJECT_VERSION_PATCH} % 10000")
set(QUORVEX_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${QUORVEX_VERSION_HIGH},${QUORVEX_VERSION_LOW}"
    CACHE INTERNAL "")
set(QUORVEX_MANIFEST_FILE ${CMAKE_CURRENT_SOURCE_DIR}/win32/quorvex.manifest CACHE INTERNAL "")

# The resources of one executable: the same icon and manifest, its own names.
function(quorvex_windows_resources target description)
  set(QUORVEX_FILE_DESCRIPTION "${description}")
  set(QUORVEX_INTERNAL_NAME "${target}")
  set(QUORVEX_ORIGINAL_FILENAME "${target}.exe")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/app/win32/quorvex.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
                              "${QUORVEX_ICON_FILE};${QUORVEX_MANIFEST_FILE}")
  add_dependencies(${target} quorvex_windows_icon)
  # The window subsystem: no console opens beside the window.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

add_executable(quorvex win32/main.cpp)
target_link_libraries(quorvex PRIVATE quorvex_app_win32)
quorvex_windows_resources(quorvex "Zentarok")
install(TARGETS quorvex RUNTIME DESTINATION . COMPONENT app)
