# Manual pages go into share/man/man1 compressed, as Debian ships them: gzip -9n stores no name
# and no time, so two builds give the same bytes.
find_program(SDT_GZIP gzip)
find_program(SDT_HELP2MAN help2man)

# sdt_install_manual_page(PAGE): installs the troff page PAGE (made at configure or build time) as
# PAGE.gz; a target named after the page makes it part of the build.
function(sdt_install_manual_page page)
    get_filename_component(name "${page}" NAME)
    if(NOT SDT_GZIP)
        install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        return()
    endif()
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND ${SDT_GZIP} -9nkf "${page}"
        DEPENDS "${page}"
        VERBATIM)
    add_custom_target(manual_page_${name} ALL DEPENDS "${page}.gz")
    install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
