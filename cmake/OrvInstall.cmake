# What `cmake --install <build> --prefix DIR` puts beside the libraries and
# the client (their own rules install those): the public headers, a
# pkg-config file per SDK library and the example. The libraries go to lib/
# (their SONAMEs carry the major version), the client to bin/ with RUNPATH
# $ORIGIN/../lib, its language files to share/ORVClient, its desktop entry
# and icons to share/applications and share/icons; the licence goes beside
# the example in share/doc/ORVClient.

# orv_install_configured(<template> <destination>): installs the template,
# named without its ".in", with the prefix of the install itself (known only
# when it runs: `cmake --install --prefix` may name another than the build's)
# filled in, in the form each reader needs (cmake/OrvInstallEscape.cmake):
# @ORV_PC_PREFIX@, @ORV_PC_LIBDIR@ and @ORV_PC_INCLUDEDIR@ escaped for
# pkg-config, @ORV_DESKTOP_EXEC@ and @ORV_DESKTOP_TRYEXEC@ the installed
# client as a desktop entry's Exec and TryExec, and @ORV_VERSION@. DESTDIR
# is honoured.
function(orv_install_configured template destination)
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/orv-install/${name})
  install(CODE "
    include(\"${CMAKE_SOURCE_DIR}/cmake/OrvInstallEscape.cmake\")
    orv_pc_escape(ORV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    orv_pc_escape(ORV_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    orv_pc_escape(ORV_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    orv_desktop_exec(ORV_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ORVClient\")
    orv_desktop_string(ORV_DESKTOP_TRYEXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ORVClient\")
    set(ORV_VERSION \"${ORV_SO_VERSION}\")
    configure_file(\"${template}\" \"${out}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES \"${out}\")
  ")
endfunction()

# The headers that programs using the libraries include; everything else
# in the source tree is internal.
install(FILES
  ${CMAKE_SOURCE_DIR}/include/ORV_Net_SDK.h
  ${CMAKE_SOURCE_DIR}/include/ORV_Decoder_SDK.h
  ${CMAKE_SOURCE_DIR}/include/ORV_Player_SDK.h
  ${CMAKE_SOURCE_DIR}/include/ORV_Search_SDK.h
  ${CMAKE_SOURCE_DIR}/include/QVMX_FrameHead.h
  ${CMAKE_SOURCE_DIR}/include/ZYKSEH.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ORVClient)

foreach(pc orv-net-sdk orv-decoder-sdk orv-player-sdk orv-search-sdk)
  orv_install_configured(${CMAKE_SOURCE_DIR}/cmake/pkgconfig/${pc}.pc.in ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/orv_save_live.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
