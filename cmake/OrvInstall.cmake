# What `cmake --install <build> --prefix DIR` puts beside the libraries and
# the client (their own rules install those): the public headers, a
# pkg-config file per SDK library and the example. The libraries go to lib/
# (their SONAMEs carry the major version), the client to bin/ with RUNPATH
# $ORIGIN/../lib, its language files to share/ORVClient, its desktop entry
# and icons to share/applications and share/icons.

# orv_install_configured(<template> <destination>): installs the template,
# named without its ".in", with the prefix of the install itself (known only
# when it runs: `cmake --install --prefix` may name another than the build's)
# in @ORV_PREFIX@, and @ORV_BINDIR@, @ORV_LIBDIR@, @ORV_INCLUDEDIR@ and
# @ORV_VERSION@ filled in. DESTDIR is honoured.
function(orv_install_configured template destination)
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/orv-install/${name})
  install(CODE "
    set(ORV_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(ORV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(ORV_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(ORV_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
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

install(FILES ${CMAKE_SOURCE_DIR}/examples/orv_save_live.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
