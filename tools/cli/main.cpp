// gerenciador-backup-cli: the backup with no window, for schedulers and monitoring scripts.
#include "caminho_em_bytes.h"
#include "cli.h"
#include "linha_de_comando.h"
#include "system/process_privacy.h"

#include <QCoreApplication>
#include <QTranslator>
#include <csignal>
#include <unistd.h>

namespace {

// Set by a stop request (Ctrl+C, or the service manager stopping the run): the backup or the
// verification stops cleanly, as the window's Cancel does.
std::atomic<bool> cancelar{false};

extern "C" void pede_cancelamento(int) { cancelar = true; }

} // namespace

int main(int argc, char* argv[]) {
    platform::DisableCoreDumps();
    QCoreApplication aplicacao(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gerenciador-backup-cli"));
    QTranslator traducao;
    traduz_textos_do_qt(traducao);
    struct sigaction acao {};
    acao.sa_handler = pede_cancelamento;
    // Without them Ctrl+C ends the program as before, with what it copied left as incomplete.
    (void)::sigaction(SIGINT, &acao, nullptr);
    (void)::sigaction(SIGTERM, &acao, nullptr);

    QTextStream saida(stdout);
    QTextStream erro(stderr);
    cli::Terminal terminal{saida, erro, ::isatty(STDOUT_FILENO) == 1};
    // Arguments are bytes: a folder named in Latin-1 is given as it is, not as what UTF-8 makes of it.
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << texto_de_bytes(argv[i]);
    return cli::programa(argumentos, platform::SystemFileOperations(), terminal, cancelar);
}
