# The Debian package: `cpack -G DEB` in a build folder (scripts/empacotar.sh does it in a hardened
# Release build) makes gerenciador-backup_<versão>_<arquitetura>.deb, installed in /usr whatever
# prefix the build was configured with.
set(pacote ${PROJECT_SOURCE_DIR}/pacote)
set(documentos ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

# The package's history names the version it describes: a new version needs its entry first.
file(STRINGS ${pacote}/changelog primeira_linha LIMIT_COUNT 1)
if(NOT primeira_linha MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "pacote/changelog não começa pela versão ${PROJECT_VERSION}: acrescente a entrada dela.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pacote}/changelog)
execute_process(COMMAND gzip -9nc ${pacote}/changelog OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES README.md ${pacote}/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${documentos})
install(FILES ${pacote}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME})

set(scripts_pacote ${PROJECT_BINARY_DIR}/pacote)
foreach(script postinst postrm)
    configure_file(${pacote}/${script}.in ${scripts_pacote}/${script} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The debug symbols go to a package of their own, gerenciador-backup-dbgsym, as Debian's do:
# installed beside the program, they let gdb and a core dump name every frame of a shop's crash.
# CPack takes them out of the programs and strips these itself, so it is given them whole.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe do Gerenciador de BACKUP <suporte@gerenciador-backup.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Utilitário de backup para instalações de varejo")
set(CPACK_PACKAGE_DESCRIPTION
    "Uma janela, uma pasta de destino e um botão: o programa lê a tabela de\n"
    "configurações path da instalação, abre o banco de dados dela (uma pasta local\n"
    "de tabelas ou um banco num servidor PostgreSQL) e copia a pasta de dados\n"
    "para uma pasta com a data do dia, conferida por somas SHA-256. Traz também o\n"
    "backup sem janela para o agendamento diário (serviço e temporizador do systemd,\n"
    "desligados) e a ferramenta da tabela de configurações.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# The shared libraries' packages, computed by dpkg-shlibdeps; the scripts make users with adduser;
# a server installation's backup runs pg_dump (and its restore pg_restore); libpq is loaded when a
# server is first reached, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libpq5, postgresql-client, curl")
# The off-site copies and the notices by message are optional: restic and Apprise are wanted, not
# required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "restic, apprise")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${scripts_pacote}/postinst ${pacote}/prerm ${scripts_pacote}/postrm
    ${pacote}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
