/*
 * Supplies the steps that main runs in order: the checks that can end the program on the terminal,
 * the early font loading and the start-up sequence itself. The checks use plain C output and
 * environment calls, because they run before the application object is built. The start-up
 * sequence then drives that object, and its result becomes the exit code.
 */
#include "programa.h"

#include "aplicacao.h"
#include "ufuncoes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>

std::jthread prepara_fontes() {
    // FcInit loads fontconfig's process-wide default configuration, which later users of the
    // library in this process share; the returned jthread joins when its owner destroys it.
    return std::jthread([] { FcInit(); });
}

int executa_programa(Aplicacao& aplicacao) {
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    aplicacao.criaJanelaPrincipal();
    // Shown before the connection, so a server slow to answer never leaves the screen empty.
    aplicacao.mostraJanelaPrincipal();
    // Needs the main window to exist: the waiting box and the warnings are placed over it, and its
    // state is read at the end.
    aplicacao.criaModuloDados();
    aplicacao.avisaConfiguracoesInvalidas();
    return aplicacao.executa();
}

// The argument must stand alone: with a second one after it, argc is 3 and the program goes on to
// open its window.
bool pede_versao(int argc, char* argv[]) { return argc == 2 && std::strcmp(argv[1], "--versao") == 0; }

bool pede_ajuda(int argc, char* argv[]) {
    return argc == 2 && (std::strcmp(argv[1], "--ajuda") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                         std::strcmp(argv[1], "--help") == 0);
}

int mostra_ajuda() {
    std::fputs("Uso: gerenciador-backup [--ajuda | --versao]\n"
               "\n"
               "Abre a janela do Gerenciador de BACKUP, que copia a pasta de dados da instalação para\n"
               "<pasta de destino>/<dd.mm.aaaa>. Rode-o na pasta da instalação, onde fica a tabela de\n"
               "configuração path.db.\n"
               "\n"
               "  --ajuda    mostra esta ajuda\n"
               "  --versao   mostra a versão\n"
               "\n"
               "Sem janela (backups agendados, scripts): gerenciador-backup-cli --ajuda.\n",
               stdout);
    return 0;
}

bool tem_tela() {
    // A variable that is set but empty counts as absent. QT_QPA_PLATFORM is accepted by itself, so
    // a run with "offscreen" passes without a display server.
    for (const char* variavel : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* valor = std::getenv(variavel); valor != nullptr && *valor != '\0')
            return true;
    std::fputs("gerenciador-backup: não há tela para mostrar a janela (nem DISPLAY nem WAYLAND_DISPLAY "
               "definidos). Abra-o na área de trabalho, ou use gerenciador-backup-cli para fazer o "
               "backup sem janela.\n",
               stderr);
    return false;
}

int mostra_versao() {
    // Reading the version may throw; no application object exists yet to display the error, so it
    // goes to stderr with exit code 1.
    try {
        std::printf("Gerenciador de BACKUP %s\n", versao_executavel().toUtf8().constData());
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
}
