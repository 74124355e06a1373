# Install rules of the whole toolkit, by target name, so that the folders' own CMakeLists.txt
# stay about building. Included from the top CMakeLists.txt after every folder.
#
#   <prefix>/lib/ledconf/        the programs, the helper programs, ledctl's modules and the
#                                stand-in camera libraries (private: nothing outside the toolkit
#                                links them)
#   <prefix>/bin/                links to the four commands
#   <prefix>/lib/<multiarch>/    libKqShareMem, libJpgPane, libdraw (+ SONAME and dev links)
#   <prefix>/include/            their public headers;  <libdir>/pkgconfig/  their .pc files
#   <prefix>/share/...           desktop entries, icons, metainfo, man pages, bash completion,
#                                translations, docs and the example programs' sources
#
# The programs and the camera libraries carry the install RUNPATH
# "$ORIGIN:$ORIGIN/../<multiarch>:<prefix>/lib/ledconf": $ORIGIN, so that a tree installed with
# --prefix P or copied elsewhere still finds its own libraries, and the absolute folder of the configured prefix, which is what counts for a
# program with file capabilities (secure mode: the loader ignores $ORIGIN). They carry it in the
# build tree too (BUILD_WITH_INSTALL_RPATH, the libraries they link are beside them there):
# a build RUNPATH made to be rewritten at install is padded with empty entries, and the loader
# takes an empty entry for the current folder, so a program run from a folder holding a library
# of the same name would load that.
include(GNUInstallDirs)

# The one version (the project's) for --version of every program: "kq_version.h".
configure_file(${PROJECT_SOURCE_DIR}/packaging/kq_version.h.in
  ${CMAKE_BINARY_DIR}/generated/kq_version.h @ONLY)
add_library(kq_version INTERFACE)
target_include_directories(kq_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
foreach(target IN ITEMS ledconf camdemo ledctl parksim kq_rawsearchd kq_ui)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE kq_version)
  endif()
endforeach()

set(LEDCONF_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/ledconf)
if(CMAKE_INSTALL_LIBDIR MATCHES "/")
  # Debian's multiarch libdir (lib/x86_64-linux-gnu): the private folder goes under lib/.
  set(LEDCONF_PRIVATE_DIR lib/ledconf)
endif()
# $ORIGIN/<to libdir>: libdraw, which the camera libraries link, in the tree's own libdir.
file(RELATIVE_PATH ledconf_to_libdir /${LEDCONF_PRIVATE_DIR} /${CMAKE_INSTALL_LIBDIR})
set(LEDCONF_PRIVATE_RPATH
  "\$ORIGIN;\$ORIGIN/${ledconf_to_libdir};${CMAKE_INSTALL_PREFIX}/${LEDCONF_PRIVATE_DIR}")
set(LEDCONF_PKG_DIR ${PROJECT_SOURCE_DIR}/packaging)

# A target of the private folder: installed there (KIND: RUNTIME or LIBRARY, then any further
# install arguments), with the private RUNPATH in the build tree too.
function(ledconf_install_private target kind)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${LEDCONF_PRIVATE_RPATH}"
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target} ${kind} DESTINATION ${LEDCONF_PRIVATE_DIR} ${ARGN})
endfunction()

# Programs and helper programs: all in the private folder.
set(ledconf_commands ledconf camdemo ledctl parksim)
set(ledconf_helpers kq_xlsread kq_rawsearchd)
foreach(program IN LISTS ledconf_commands ledconf_helpers)
  if(TARGET ${program})
    ledconf_install_private(${program} RUNTIME)
  endif()
endforeach()
foreach(program IN LISTS ledconf_commands)
  if(TARGET ${program})
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK ../${LEDCONF_PRIVATE_DIR}/${program}
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
  endif()
endforeach()
# ledctl's modules, beside it (it loads them from its own folder).
foreach(module IN ITEMS ledctl_search ledctl_net ledctl_camera)
  if(TARGET ${module})
    ledconf_install_private(${module} LIBRARY)
  endif()
endforeach()
# "004": the camera tool ledconf starts beside itself is camdemo.
if(TARGET ledconf AND TARGET camdemo)
  install(CODE "
    file(CREATE_LINK camdemo
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LEDCONF_PRIVATE_DIR}/004\" SYMBOLIC)")
endif()

# The stand-in camera libraries, beside the programs (camdemo loads libKqLPRSDK.so by path).
foreach(lib IN ITEMS KqLPRSDK ice_ipcsdk)
  if(TARGET ${lib})
    ledconf_install_private(${lib} LIBRARY NAMELINK_SKIP)
  endif()
endforeach()
if(TARGET KqLPRSDK)
  install(CODE "
    file(CREATE_LINK libKqLPRSDK.so.1
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LEDCONF_PRIVATE_DIR}/libKqLPRSDK.so\" SYMBOLIC)")
endif()

# The C libraries for outside programs, with headers and pkg-config files.
set(ledconf_public_libs
  "KqShareMem|kqsharemem|${PROJECT_SOURCE_DIR}/src/sharemem/KqShareMem.h|shared memory between processes, C ABI|"
  "JpgPane|jpgpane|${PROJECT_SOURCE_DIR}/src/jpgpane/JpgPane.h|JPEG pictures painted into X11 windows, C ABI|x11"
  "draw|draw|${PROJECT_SOURCE_DIR}/src/jpgpane/draw/draw.h|drawing set-up used by JpgPane, C ABI|x11")
foreach(entry IN LISTS ledconf_public_libs)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 lib)
  list(GET fields 1 pcname)
  list(GET fields 2 header)
  list(GET fields 3 description)
  list(LENGTH fields nfields)
  set(requires "")
  if(nfields GREATER 4)
    list(GET fields 4 requires)
  endif()
  if(NOT TARGET ${lib})
    continue()
  endif()
  install(TARGETS ${lib} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(PC_NAME ${pcname})
  set(PC_LIB ${lib})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES ${requires})
  configure_file(${LEDCONF_PKG_DIR}/library.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pcname}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pcname}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
# libdraw calls only Xlib; Debian wants every shared library to name libc all the same (the
# loader then finds __cxa_finalize there however the library is loaded).
if(TARGET draw)
  target_link_options(draw PRIVATE -Wl,--no-as-needed -lc -Wl,--as-needed)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/sharemem/examples/kqsharemem_example.c
  ${PROJECT_SOURCE_DIR}/src/jpgpane/examples/jpgpane_example.c
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Desktop entries, icons, metainfo, man pages, bash completion.
install(FILES ${LEDCONF_PKG_DIR}/desktop/ledconf.desktop ${LEDCONF_PKG_DIR}/desktop/camdemo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LEDCONF_PKG_DIR}/desktop/org.ledconf.ledconf.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS ledconf camdemo)
  install(FILES ${LEDCONF_PKG_DIR}/icons/${icon}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${LEDCONF_PKG_DIR}/icons/${size}/${icon}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()
install(FILES ${LEDCONF_PKG_DIR}/completion/ledctl
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# Man pages, compressed as Debian wants them.
find_program(LEDCONF_GZIP gzip)
foreach(page IN ITEMS ledctl.1 parksim.1 ledconf.1 camdemo.1)
  if(LEDCONF_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${LEDCONF_GZIP} -9 -n -c ${LEDCONF_PKG_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
      DEPENDS ${LEDCONF_PKG_DIR}/man/${page})
    list(APPEND ledconf_man_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND ledconf_man_pages ${LEDCONF_PKG_DIR}/man/${page})
  endif()
endforeach()
add_custom_target(kq_man_pages ALL DEPENDS ${ledconf_man_pages})
install(FILES ${ledconf_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Translations: whatever .qm files the build leaves in <build>/translations (the programs'
# translation targets put them there).
install(DIRECTORY ${CMAKE_BINARY_DIR}/translations/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/ledconf/translations
  OPTIONAL FILES_MATCHING PATTERN "*.qm")

# Documents of the package.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ledctl.md
  ${PROJECT_SOURCE_DIR}/docs/ledconf.md ${PROJECT_SOURCE_DIR}/docs/camdemo.md
  ${PROJECT_SOURCE_DIR}/docs/parksim.md ${PROJECT_SOURCE_DIR}/docs/sharemem.md
  ${PROJECT_SOURCE_DIR}/docs/jpgpane.md ${PROJECT_SOURCE_DIR}/docs/install.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(LedconfPackage)

# Everything the install rules take, as one target: scripts/package.sh builds just this (the
# tests and benchmarks are not part of the package) and configures with
# CMAKE_SKIP_INSTALL_ALL_DEPENDENCY, so that `cpack` does not build "all" first.
add_custom_target(kq_package_parts)
foreach(target IN ITEMS ledconf camdemo ledctl ledctl_search ledctl_net ledctl_camera parksim kq_xlsread
    kq_rawsearchd KqLPRSDK ice_ipcsdk
    KqShareMem JpgPane draw kq_man_pages kq_debian_changelog)
  if(TARGET ${target})
    add_dependencies(kq_package_parts ${target})
  endif()
endforeach()
