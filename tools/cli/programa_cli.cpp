/*
 * Turns the command line into a call of one command function and into the program's exit code.
 * `programa` parses and checks the arguments, fixes the destination, enters the folder given by
 * --pasta, puts an interrupted restore in order and then dispatches by the command's name. That
 * order matters: the destination is worked out against the folder the program started in, while
 * the commands find the settings table through the current folder. What the commands share goes
 * through `terminal`, which for some of them also carries a reporter to the service's window.
 * `com_progresso` stands apart: it runs long work on a second thread while the calling thread
 * draws.
 */
#include "ajuste_de_colunas.h"
#include "caminho_em_bytes.h"
#include "cli.h"
#include "configuracao_sistema.h"
#include "destino_backup.h"
#include "linha_de_comando.h"
#include "posix/worker_thread.h"
#include "relato_copia.h"
#include "restauracao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <filesystem>
#include <optional>

namespace cli {
namespace {

// The line breaks and the indentation are part of the text, which goes through ajustado_a_colunas
// before the parser gets it. Schedulers and scripts depend on the exit codes listed at the end, so
// a change in what a command returns has to be made here too.
const QString descricao = QStringLiteral(
    "Faz o backup da instalação sem janela, como o botão \"Realizar BACKUP\", para agendadores de\n"
    "tarefas; e mostra o estado, o histórico e a verificação dos backups de uma pasta de destino.\n"
    "\n"
    "Comandos:\n"
    "  backup            lê a tabela path da pasta atual (ou de --pasta), abre o banco de dados da\n"
    "                    instalação e copia a pasta de dados para <destino>/<dd.mm.aaaa>\n"
    "  verificar [DATA]  lê do disco o backup DATA (dd.mm.aaaa; o mais novo, se omitida) e o\n"
    "                    confere com a lista de checksums\n"
    "  historico         mostra o histórico da pasta de destino numa tabela, a linha mais nova\n"
    "                    primeiro (com --tsv, o arquivo do histórico como está)\n"
    "  estado            mostra a linha de estado da janela para a pasta de destino\n"
    "  metricas          grava as métricas da pasta de destino para o node exporter do Prometheus\n"
    "                    ([avisos] pasta_metricas); o serviço as grava depois de cada execução\n"
    "  restaurar [DATA] --sim\n"
    "                    põe o backup DATA (o mais novo, se omitida), conferido com a lista de\n"
    "                    checksums, no lugar da pasta de dados que a tabela path indica; os dados\n"
    "                    atuais são guardados em <dados>.antes-da-restauracao-<dd.mm.aaaa-hh.mm>.\n"
    "                    Nenhum programa pode estar usando a pasta de dados. Sem --sim, só diz o\n"
    "                    que faria\n"
    "  restaurar DATA --arquivo CAMINHO [--arquivo CAMINHO...] --para PASTA\n"
    "                    copia esses arquivos ou pastas do backup DATA (caminhos dentro dele),\n"
    "                    conferidos, para a pasta nova PASTA; se PASTA já existe, para\n"
    "                    PASTA/arquivos-do-backup-DATA, como a janela (recusado se a nova já existir)\n"
    "  externo enviar [DATA] | listar | verificar | manter\n"
    "  externo restaurar DATA --para PASTA\n"
    "                    a cópia externa ([externo] no arquivo de configuração do sistema) à mão:\n"
    "                    envia o backup DATA (o mais novo, se omitida), lista os backups guardados\n"
    "                    no repositório, lê o repositório inteiro de volta, apaga dele os backups\n"
    "                    além de [externo] manter_diarios e manter_mensais (onde está a senha\n"
    "                    completa de um repositório que só aceita acréscimos), ou traz um dia de\n"
    "                    lá para a pasta nova PASTA\n"
    "  testar-restauracao [DATA]\n"
    "                    restaura o backup DATA (o mais novo, se omitida), conferido com a lista de\n"
    "                    checksums, numa pasta de teste no disco de backup, abre e confere cada\n"
    "                    tabela dele e apaga a pasta de teste; a pasta de dados não é tocada\n"
    "  restaurar-banco DATA --para NOME\n"
    "                    numa instalação com servidor, cria no servidor o banco de dados NOME com\n"
    "                    o banco guardado no backup DATA, conferido com a lista de checksums; o\n"
    "                    banco da instalação não é alterado (recusado se NOME já existir)\n"
    "\n"
    "Destino: --destino; senão, destino em [backup] no arquivo de configuração do sistema; senão,\n"
    "a pasta que a janela sugere. Relativo, vale a partir da pasta atual. A pasta de destino precisa\n"
    "existir: o backup não a cria, pois ela pode ser de um disco de backup desconectado.\n"
    "\n"
    "Códigos de saída:\n"
    "  0  backup completo; verificação sem defeitos; estado sem aviso\n"
    "  1  backup incompleto, cancelado ou com arquivos alterados durante a cópia; verificação\n"
    "     com defeitos ou cancelada; estado com aviso; restauração cancelada (ou sem --sim)\n"
    "  2  falhou ou foi recusado (sem espaço, destino dentro dos dados, banco de dados fora do\n"
    "     ar, outro backup em andamento na pasta)\n"
    "  3  uso incorreto");

// Hands back the exit code as well as writing the message, so a check in `programa` can refuse and
// leave in one return statement.
int uso_incorreto(Terminal& terminal, const QString& texto) {
    terminal.erro << texto << QStringLiteral("\nUse --ajuda para ver os comandos.\n") << Qt::flush;
    return UsoIncorreto;
}

// The comparison is exact: "Ignorar" or an empty text gives nullopt, which `programa` turns into a
// usage error instead of picking an answer by itself.
std::optional<platform::FileErrorAnswer> resposta(const QString& modo) {
    if (modo == u"ignorar")
        return platform::FileErrorAnswer::Skip;
    if (modo == u"cancelar")
        return platform::FileErrorAnswer::Cancel;
    return std::nullopt;
}

} // namespace

// `trabalho` runs on the worker and `mostra` on the calling thread, possibly at the same moment,
// so whatever both touch must be atomic or locked. The wait doubles as the pace of the drawing: at
// most about five times a second, and no sleep is left over once the work ends.
void com_progresso(const std::function<void()>& trabalho, const std::function<void()>& mostra) {
    platform::WorkerThread executor(trabalho);
    while (!executor.WaitFor(std::chrono::milliseconds(200)))
        mostra();
    // Drawn once more after the end, so the last figures appear. Work that takes less than 200 ms
    // never enters the loop and is drawn only here.
    mostra();
    executor.Finish();
}

// `argumentos` starts with the program's name, as the parser expects, so the command is the first
// positional argument after it. `terminal` belongs to the caller; its `servico` is set only while
// a command runs.
int programa(const QStringList& argumentos, platform::FileOperations& arquivos, Terminal& terminal,
             std::atomic<bool>& cancelar) {
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(ajustado_a_colunas(descricao));
    const QCommandLineOption pasta(QStringLiteral("pasta"),
                                   QStringLiteral("Pasta da tabela path (a pasta atual, se omitida)."),
                                   QStringLiteral("PASTA"));
    const QCommandLineOption destino(QStringLiteral("destino"),
                                     QStringLiteral("Pasta onde ficam os backups."), QStringLiteral("PASTA"));
    const QCommandLineOption ao_falhar(
        QStringLiteral("ao-falhar"),
        QStringLiteral("Com backup, o que fazer com um arquivo que não pode ser lido: ignorar (o backup "
                       "termina incompleto) ou cancelar. Padrão: [backup] ignorar_ilegiveis, que é ignorar."),
        QStringLiteral("MODO"));
    const OpcoesComuns comuns;
    comuns.acrescenta_a(opcoes);
    const QCommandLineOption tsv(
        QStringLiteral("tsv"),
        QStringLiteral("Com historico, o arquivo do histórico como está (texto separado por "
                       "tabulações), em vez da tabela."));
    const QCommandLineOption para(QStringLiteral("para"),
                                  QStringLiteral("Com restaurar --arquivo e externo restaurar, a pasta nova; "
                                                 "com restaurar-banco, o nome do banco de dados novo."),
                                  QStringLiteral("DESTINO"));
    const QCommandLineOption arquivo(
        QStringLiteral("arquivo"),
        QStringLiteral("Com restaurar, um arquivo ou pasta do backup a copiar para --para (pode repetir)."),
        QStringLiteral("CAMINHO"));
    const QCommandLineOption sim(
        QStringLiteral("sim"),
        QStringLiteral("Com restaurar, confirma a troca da pasta de dados pelo backup."));
    const QCommandLineOption se_devido(
        QStringLiteral("se-devido"),
        QStringLiteral(
            "Com testar-restauracao, só testa quando o último teste tem [teste] a_cada_dias dias ou "
            "mais (o temporizador do pacote)."));
    // The parser rejects an option it was not given, so a new one has to be added to this list
    // before the parse below.
    opcoes.addOptions({pasta, destino, ao_falhar, tsv, para, arquivo, sim, se_devido});
    opcoes.addPositionalArgument(
        QStringLiteral("comando"),
        QStringLiteral(
            "backup, verificar [DATA], historico, estado, metricas, restaurar [DATA] --sim, restaurar DATA "
            "--arquivo CAMINHO --para PASTA, testar-restauracao [DATA] ou restaurar-banco DATA --para NOME"));

    // parse() leaves the error to us, where process() would print it and end the program with an
    // exit code of its own instead of UsoIncorreto.
    if (!opcoes.parse(argumentos))
        return uso_incorreto(terminal, opcoes.errorText());
    // Answered before the command is required, so the common options work on a command line that
    // has nothing else.
    if (comuns.atende(opcoes, argumentos.value(0), QStringLiteral("gerenciador-backup-cli"), terminal.saida))
        return Completo;
    const QStringList posicionais = opcoes.positionalArguments();
    if (posicionais.isEmpty())
        return uso_incorreto(terminal, QStringLiteral("Falta o comando."));
    const QString comando = posicionais.first();
    const QStringList resto = posicionais.mid(1);
    // How many arguments may follow the command: two for externo (the action and a date), one date
    // for verificar and the restores, none for the rest. So "verificar 01.02.2024 x" is refused
    // with 2 > 1 and "backup x" with 1 > 0. A new command that takes an argument must be added
    // here or it will be refused.
    if (resto.size() >
        (comando == u"externo" ? 2
         : comando == u"verificar" || comando.startsWith(u"restaurar") || comando == u"testar-restauracao"
             ? 1
             : 0))
        return uso_incorreto(terminal, QStringLiteral("Argumentos a mais para %1.").arg(comando));
    // The dispatch below takes resto.first() for this command, which is valid only on a list that
    // is not empty; this check guarantees it.
    if (comando == u"restaurar-banco" && (resto.isEmpty() || opcoes.value(para).isEmpty()))
        return uso_incorreto(terminal,
                             QStringLiteral("restaurar-banco precisa da data do backup e de --para NOME."));
    // Both options or neither: --arquivo alone gives true != false and is refused, as is --para
    // alone. With neither, the whole data folder is meant.
    if (comando == u"restaurar" && opcoes.isSet(arquivo) != opcoes.isSet(para))
        return uso_incorreto(terminal,
                             QStringLiteral("restaurar --arquivo precisa de --para PASTA, e o contrário."));
    // Only the restore of the whole folder falls back to the newest backup; picking files out of
    // one means naming its day.
    if (comando == u"restaurar" && opcoes.isSet(arquivo) && resto.isEmpty())
        return uso_incorreto(terminal, QStringLiteral("restaurar --arquivo precisa da data do backup."));
    // Unset, [backup] ignorar_ilegiveis says it (the scheduled backup has no command line of its own).
    const auto modo = opcoes.isSet(ao_falhar)          ? resposta(opcoes.value(ao_falhar))
                      : ignorar_ilegiveis_sem_janela() ? platform::FileErrorAnswer::Skip
                                                       : platform::FileErrorAnswer::Cancel;
    // Empty only when --ao-falhar was given with some other text. It is checked for every command,
    // so a wrong value is refused even where the command makes no use of it.
    if (!modo)
        return uso_incorreto(terminal, QStringLiteral("--ao-falhar aceita ignorar ou cancelar, não %1.")
                                           .arg(entre_aspas(bytes_de_texto(opcoes.value(ao_falhar)))));
    // A setting that is not taken is said on every run, never silently replaced by its default.
    for (const QString& aviso : configuracoes_invalidas())
        terminal.erro << aviso << u'\n' << Qt::flush;
    // value() returns an empty text both for "--destino=" and for no option at all. Without this
    // check the first would quietly become the configured or suggested destination.
    if (opcoes.isSet(destino) && opcoes.value(destino).isEmpty())
        return uso_incorreto(terminal, QStringLiteral("--destino precisa de uma pasta."));
    // The commands get only the text of --para, so from there on they could not tell an empty one
    // from an absent one.
    if (opcoes.isSet(para) && opcoes.value(para).isEmpty())
        return uso_incorreto(
            terminal, QStringLiteral("--para precisa de uma pasta nova (com restaurar-banco, do nome do "
                                     "banco novo)."));
    // A relative destination is the current folder's, whatever --pasta says of the settings table.
    std::error_code erro;
    // Has to come before the change of folder below, since absolute() starts from the current one.
    // Started in /home/loja with "--destino copias --pasta /srv/sistema", the backups are in
    // /home/loja/copias, not in /srv/sistema/copias.
    const QString pasta_destino = texto_de_bytes(
        std::filesystem::absolute(bytes_de_texto(destino_sem_janela(opcoes.value(destino))), erro).string());
    if (opcoes.isSet(pasta)) {
        const std::filesystem::path instalacao = bytes_de_texto(opcoes.value(pasta));
        // Changes the folder of the whole process, because the command functions are not told
        // where the settings table is. From here on any relative path counts from the
        // installation.
        std::filesystem::current_path(instalacao, erro);
        if (erro) {
            terminal.erro << QStringLiteral("A pasta %1 não pode ser aberta.\n").arg(entre_aspas(instalacao))
                          << Qt::flush;
            return Falhou;
        }
    }

    // Run by the backup service (which gives it a runtime folder), a backup, a verification or a
    // restore says how far it got and how it ended to the window that may be following it.
    const QString pasta_do_servico = qEnvironmentVariable("RUNTIME_DIRECTORY").section(u':', 0, 0);
    // Empty outside the service. It lives in this scope, not inside the `if`, because
    // terminal.servico points into it for as long as the command runs.
    std::optional<RelatorDoServico> servico;
    // The last branch of the choice stands for restaurar, the only name of the four left by then.
    // A command added to this condition needs a branch of its own, or the window would take its
    // progress for a restore's. Between here and the call to fim there must be no return, or the
    // reporter would never be told how the run ended.
    if (!pasta_do_servico.isEmpty() && (comando == u"backup" || comando == u"verificar" ||
                                        comando == u"restaurar" || comando == u"testar-restauracao"))
        terminal.servico = &servico.emplace(bytes_de_texto(pasta_do_servico),
                                            comando == u"backup"               ? kEstadoDoBackup
                                            : comando == u"verificar"          ? kEstadoDaVerificacao
                                            : comando == u"testar-restauracao" ? kEstadoDoTeste
                                                                               : kEstadoDaRestauracao);
    // A restore a crash interrupted is put in order before anything reads the data folder.
    const RestauracaoEmOrdem restauracao = poe_restauracao_em_ordem();
    // Goes to the error output, so that what a command writes for other programs, such as the
    // history with --tsv, stays unmixed.
    if (!restauracao.texto.isEmpty())
        terminal.erro << restauracao.texto << u'\n' << Qt::flush;
    // A lambda so that each command can return straight away and its code still passes through the
    // single ending below.
    const auto executa = [&]() -> int {
        if (comando == u"backup")
            return backup(pasta_destino, *modo, arquivos, terminal, cancelar);
        // value(0) gives an empty text when no date was typed, where first() would need the list
        // not to be empty.
        if (comando == u"verificar")
            return verificar(pasta_destino, resto.value(0), terminal, cancelar);
        if (comando == u"historico")
            return historico(pasta_destino, opcoes.isSet(tsv), terminal);
        if (comando == u"metricas")
            return metricas(pasta_destino, terminal);
        // The higher code wins: a state without warnings (0) becomes 1 when the restore is stuck,
        // while a failure (2) stays 2.
        if (comando == u"estado") // a data folder left out of order is a warning of its own
            return std::max(estado(pasta_destino, terminal),
                            restauracao.presa ? int(Incompleto) : int(Completo));
        // One function serves both forms: an empty list of --arquivo means the whole data folder,
        // otherwise only those paths are copied to --para.
        if (comando == u"restaurar")
            return restaurar(pasta_destino, resto.value(0), opcoes.isSet(sim), opcoes.values(arquivo),
                             opcoes.value(para), arquivos, terminal, cancelar);
        if (comando == u"externo")
            return externo(pasta_destino, resto, opcoes.value(para), terminal, cancelar);
        if (comando == u"restaurar-banco")
            return restaurar_banco(pasta_destino, resto.first(), opcoes.value(para), terminal);
        if (comando == u"testar-restauracao")
            return testar_restauracao(pasta_destino, resto.value(0), opcoes.isSet(se_devido), arquivos,
                                      terminal, cancelar);
        // Unknown names are recognised only here, so the checks above have to let through a
        // command they do not know.
        return uso_incorreto(terminal, QStringLiteral("Comando desconhecido: %1").arg(comando));
    };
    const int codigo = executa();
    if (servico)
        servico->fim(codigo);
    // `terminal` outlives this function and `servico` does not, so the pointer is taken back
    // before the reporter is destroyed.
    terminal.servico = nullptr;
    return codigo;
}

} // namespace cli
