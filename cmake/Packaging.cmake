# The Debian package: cmake --build --preset release --target package makes
# build/release/sdt-programs_<version>-<revision>_<arch>.deb with everything the install rules put
# under /usr. Its dependencies come from dpkg-shlibdeps on the installed programs, plus what no
# library links against: Qt's platform plugins, without which no window opens.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SDT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The developers of Ordavin, Borvane and sdtfit")
set(CPACK_PACKAGE_CONTACT "${SDT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "signal-detection model fits to rating and yes/no data")
# The extended description; the synopsis line is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Maximum-likelihood fits of the Gaussian signal-detection model for
researchers and students who run detection experiments. Ordavin fits
rating-scale data (K ordered categories of noise and signal counts) under the
equal- or unequal-variance model; Borvane fits M independent yes/no conditions
that share one signal distribution. Both print the estimates (d(e), d(a),
A(z), the criteria) with goodness-of-fit statistics and plot the operating
characteristic. sdtfit prints the same reports from data files on the command
line, with standard errors, profile-likelihood intervals, JSON and CSV output.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SDT_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SDT_BUILD_UI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders made for the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the .deb; no source package from the build tree.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
