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
    # The programs' output is UTF-8, which help2man reads as such only under a UTF-8 locale; the
    # Brazilian one also gives the pages Portuguese headings (NOME, DESCRIÇÃO).
    execute_process(COMMAND locale -a OUTPUT_VARIABLE locais ERROR_QUIET)
    string(TOLOWER "${locais}" locais)
    if(locais MATCHES "pt_br\\.utf-?8")
        set(local_das_paginas pt_BR.UTF-8)
        set(secao_do_nome NOME)
    else()
        set(local_das_paginas C.UTF-8)
        set(secao_do_nome NAME)
        message(WARNING "Sem o locale pt_BR.UTF-8 (scripts/instalar-dependencias.sh --pacote o gera), as "
                        "páginas de manual saem com os títulos em inglês.")
    endif()
    set(paginas)
    foreach(programa_e_nome
            "gerenciador-backup|copia a pasta de dados da instalação para uma pasta com a data do dia"
            "gerenciador-backup-cli|faz o backup da instalação sem janela, para o agendamento diário"
            "gerenciador-backup-config|cria, mostra e verifica a tabela de configurações path")
        string(REPLACE "|" ";" programa_e_nome "${programa_e_nome}")
        list(GET programa_e_nome 0 programa)
        list(GET programa_e_nome 1 nome)
        set(pagina ${PROJECT_BINARY_DIR}/man/${programa}.1)
        # The page's one-line name comes from a file: help2man reads a file as UTF-8, but takes its
        # --name option's accents for Latin-1.
        file(WRITE ${PROJECT_BINARY_DIR}/man/${programa}.h2m "[${secao_do_nome}]\n${programa} \\- ${nome}\n")
        add_custom_command(OUTPUT ${pagina}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${local_das_paginas} ${GB_HELP2MAN} --no-info --section=1
                    --help-option=--ajuda --locale=${local_das_paginas}
                    "--version-string=${programa} ${PROJECT_VERSION}" --include=${PROJECT_BINARY_DIR}/man/${programa}.h2m
                    -o ${pagina}
                    $<TARGET_FILE:${programa}>
            COMMAND gzip -9nf ${pagina}
            DEPENDS ${programa} ${PROJECT_BINARY_DIR}/man/${programa}.h2m VERBATIM)
        list(APPEND paginas ${pagina}.gz)
    endforeach()
    add_custom_target(paginas_de_manual ALL DEPENDS ${paginas})
    install(FILES ${paginas} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
