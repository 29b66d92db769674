# What `cmake --install` puts where, and the Debian package made from it
# (`cpack -G DEB`, see scripts/build.sh deb). Linux only: the Windows build
# keeps its programs in one folder, where keyloom-cli finds its update
# program beside itself.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)

set(_linux ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_out ${PROJECT_BINARY_DIR}/packaging)
set(KEYLOOM_APP_ID com.lumox.keyloom)

install(TARGETS keyloom-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs keyloom-cli starts for some of its subcommands; not on PATH.
set(_installed_programs bin/keyloom-cli)
foreach(_sibling keyloom-cli-update keyloom-cli-check keyloom-cli-ask)
  if(TARGET ${_sibling})
    install(TARGETS ${_sibling} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/keyloom)
    list(APPEND _installed_programs ${CMAKE_INSTALL_LIBEXECDIR}/keyloom/${_sibling})
  endif()
endforeach()
if(TARGET keyloom)
  install(TARGETS keyloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND _installed_programs bin/keyloom)
endif()
# A stripped install (cmake --install --strip, or the package) also drops the
# compiler's notes, as Debian's own packages do.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(_program ${_installed_programs})
        set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_program}\")
        if(EXISTS \"\${_file}\")
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${_file}\")
        endif()
      endforeach()
    endif()")
endif()

# Desktop entry, icons and AppStream metadata, all named after the identifier
# that the window's class carries.
install(FILES ${_linux}/${KEYLOOM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(_size 32x32 128x128 256x256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
          RENAME ${KEYLOOM_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KEYLOOM_APP_ID}.svg)
configure_file(${_linux}/${KEYLOOM_APP_ID}.metainfo.xml.in ${_out}/${KEYLOOM_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_out}/${KEYLOOM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_linux}/keyloom-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME keyloom-cli)

# Manual pages and the changelog are installed compressed, as Debian does;
# -n keeps the time stamp out so the bytes depend on the text alone.
find_program(KEYLOOM_GZIP gzip REQUIRED)
set(_compressed)
foreach(_file keyloom.1 keyloom-cli.1 changelog)
  add_custom_command(
    OUTPUT ${_out}/${_file}.gz
    COMMAND ${KEYLOOM_GZIP} -9n -c ${_linux}/${_file} > ${_out}/${_file}.gz
    DEPENDS ${_linux}/${_file}
    VERBATIM)
  list(APPEND _compressed ${_out}/${_file}.gz)
endforeach()
add_custom_target(keyloom_linux_files ALL DEPENDS ${_compressed})
install(FILES ${_out}/keyloom.1.gz ${_out}/keyloom-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_linux}/copyright ${_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- the Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyloom)
set(CPACK_PACKAGE_VERSION ${KEYLOOM_VERSION})
set(CPACK_PACKAGE_VENDOR LUMOX)
set(CPACK_PACKAGE_CONTACT "LUMOX <keyloom@lumox.dev>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KEYLOOM_HOMEPAGE_URL})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The update path hands new releases to apt-get through pkexec; libproxy reads
# GNOME's proxy setting through its plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, libproxy1-plugin-gsettings")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenCode configuration for LUMOX relay keys")
# The synopsis is the summary above; CPack indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Keyloom writes a complete, working configuration file (opencode.json) for
OpenCode, the terminal coding assistant, for users of the LUMOX API relay:
paste up to three relay keys and press one button. The old file is backed
up first and replaced through a temporary file, a full sync and a rename.

The package holds the desktop program (keyloom) and the command-line tool
(keyloom-cli). Updates are signed and installed with apt-get.")
include(CPack)
