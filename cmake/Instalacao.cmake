# What a shop machine needs besides the programs, for `cmake --install` and the package alike: the
# scheduled backup's units, the settings file with its defaults, and (outside a package) the
# operators' folders, group and service user.
configure_file(${PROJECT_SOURCE_DIR}/cmake/InstalaSistema.cmake.in ${PROJECT_BINARY_DIR}/InstalaSistema.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/InstalaSistema.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/InstalaPastas.cmake.in ${PROJECT_BINARY_DIR}/InstalaPastas.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/InstalaPastas.cmake)

# Manual pages made from each program's own --ajuda, where help2man is installed (it is for the
# package: scripts/instalar-dependencias.sh --pacote).
find_program(GB_HELP2MAN help2man)
if(GB_HELP2MAN)
    set(paginas)
    foreach(programa_e_nome
            "gerenciador-backup|copia a pasta de dados da instalação para uma pasta com a data do dia"
            "gerenciador-backup-cli|faz o backup da instalação sem janela, para o agendamento diário"
            "gerenciador-backup-config|cria, mostra e verifica a tabela de configurações path")
        string(REPLACE "|" ";" programa_e_nome "${programa_e_nome}")
        list(GET programa_e_nome 0 programa)
        list(GET programa_e_nome 1 nome)
        set(pagina ${PROJECT_BINARY_DIR}/man/${programa}.1)
        add_custom_command(OUTPUT ${pagina}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${GB_HELP2MAN} --no-info --section=1 --help-option=--ajuda
                    "--version-string=${programa} ${PROJECT_VERSION}" "--name=${nome}" -o ${pagina}
                    $<TARGET_FILE:${programa}>
            COMMAND gzip -9nf ${pagina}
            DEPENDS ${programa} VERBATIM)
        list(APPEND paginas ${pagina}.gz)
    endforeach()
    add_custom_target(paginas_de_manual ALL DEPENDS ${paginas})
    install(FILES ${paginas} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
