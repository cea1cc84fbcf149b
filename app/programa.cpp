/*
 * Turns the command line into one of three ways of running and carries out the start-up order of
 * each. The terminal answers and the display check take no application object, so they can run
 * before one exists. The tray mode enters the event loop directly, while the window modes show the
 * main window, load the data module and only then enter it.
 */
#include "programa.h"

#include "aplicacao.h"
#include "destino_backup.h"
#include "tratador.h"
#include "ubandeja.h"
#include "ufuncoes.h"
#include "uprinc.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>

std::jthread prepara_fontes() {
    return std::jthread([] { FcInit(); });
}

Pedido pedido(int argc, char* argv[]) {
    // The count must match exactly: "--bandeja" followed by a second argument opens the plain
    // window.
    if (argc == 2 && std::strcmp(argv[1], "--bandeja") == 0)
        return Pedido::Bandeja;
    if (argc == 2 && std::strcmp(argv[1], "--historico") == 0)
        return Pedido::Historico;
    return Pedido::Janela;
}

int executa_programa(Aplicacao& aplicacao, Pedido pedido) {
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    if (pedido == Pedido::Bandeja) {
        // No window of its own: it lasts as long as the session.
        aplicacao.setQuitOnLastWindowClosed(false);
        // Lives in this scope, so it is destroyed after the loop ends but before the application
        // object, which the caller owns.
        const Tbandeja bandeja(destino_sem_janela({}));
        return aplicacao.exec();
    }
    aplicacao.criaJanelaPrincipal();
    // Shown before the connection, so a server slow to answer never leaves the screen empty.
    aplicacao.mostraJanelaPrincipal();
    // Needs the main window created already: the waiting notice goes over it and its state is read
    // at the end.
    aplicacao.criaModuloDados();
    aplicacao.avisaConfiguracoesInvalidas();
    // The zero timer fires only once the event loop runs, after the notices above. With the window
    // as its context, the call is dropped if the window is destroyed first.
    if (pedido == Pedido::Historico)
        QTimer::singleShot(0, frmprinc, [] { executa_tratador([] { frmprinc->abre_historico(); }); });
    return aplicacao.executa();
}

bool pede_versao(int argc, char* argv[]) { return argc == 2 && std::strcmp(argv[1], "--versao") == 0; }

bool pede_ajuda(int argc, char* argv[]) {
    return argc == 2 && (std::strcmp(argv[1], "--ajuda") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                         std::strcmp(argv[1], "--help") == 0);
}

int mostra_ajuda() {
    std::fputs("Uso: gerenciador-backup [--historico | --bandeja | --ajuda | --versao]\n"
               "\n"
               "Abre a janela do Gerenciador de BACKUP, que copia a pasta de dados da instalação para\n"
               "<pasta de destino>/<dd.mm.aaaa>. Rode-o na pasta da instalação, onde fica a tabela de\n"
               "configuração path.db.\n"
               "\n"
               "  --historico  abre a janela com o histórico dos backups sobre ela\n"
               "  --bandeja    fica junto ao relógio (a sessão da área de trabalho o inicia): o ícone\n"
               "               verde, amarelo ou vermelho mostra o estado dos backups, e um aviso na\n"
               "               tela diz quando um problema começa, acaba ou dura mais um dia\n"
               "  --ajuda      mostra esta ajuda\n"
               "  --versao     mostra a versão\n"
               "\n"
               "Sem janela (backups agendados, scripts): gerenciador-backup-cli --ajuda.\n",
               stdout);
    return 0;
}

bool tem_tela() {
    // One variable that is set and not empty is enough; an empty DISPLAY counts as absent.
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
    // A failure to read the version goes to the error output with exit code 1, leaving standard
    // output empty.
    try {
        std::printf("Gerenciador de BACKUP %s\n", versao_executavel().toUtf8().constData());
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
}
