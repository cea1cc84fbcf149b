// gerenciador-backup-config: creates, inspects and checks the settings table `path` of an
// installation, for installers and support staff.
#include "ajuste_de_colunas.h"
#include "comandos.h"
#include "linha_de_comando.h"
#include "system/process_privacy.h"
#include "valor_campo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The command names here, in the positional argument's help and in main's dispatch are separate
// copies, so a new command has to be added to all three. The exit codes at the end must agree with
// the values main returns.
const QString descricao = QStringLiteral(
    "Cria, mostra e verifica a tabela de configurações path de uma instalação do Gerenciador de BACKUP.\n"
    "\n"
    "Comandos:\n"
    "  criar [--protegida]         cria path.db com todos os campos e um registro vazio, legível\n"
    "                              só pelo dono (e pelo grupo dos operadores, se existir);\n"
    "                              --protegida a protege com a primeira senha de tabela\n"
    "  definir CAMPO=VALOR ...     altera campos do primeiro registro (VALOR vazio limpa o campo;\n"
    "                              lógicos aceitam True ou False; VALOR - lê o valor da entrada,\n"
    "                              sem mostrá-lo: use-o para senhas); nada é gravado se algum\n"
    "                              valor estiver errado\n"
    "  mostrar                     mostra os oito campos que o programa lê (a senha pw, mascarada)\n"
    "  verificar                   faz o que o programa faz ao iniciar (abre a tabela, cria a pasta\n"
    "                              temp se faltar e abre o banco de dados de dados, local ou no\n"
    "                              servidor, e a pasta de dados que o backup copia; com servidor,\n"
    "                              se o backup pode copiar o banco: o pg_dump instalado e recente\n"
    "                              o bastante, todas as tabelas legíveis pelo usuário) e diz a\n"
    "                              primeira falha\n"
    "  proteger                    protege de novo a tabela, já protegida, com a primeira senha de\n"
    "                              tabela do arquivo de configuração (abre com as senhas de lá ou\n"
    "                              com as de fábrica)\n"
    "  configurar [CHAVE=VALOR ...]\n"
    "                              mostra as configurações do backup e da cópia externa ([backup]\n"
    "                              e [externo] no arquivo de configuração do sistema), ou as\n"
    "                              altera; nada é gravado se algum valor estiver errado\n"
    "  externo-iniciar             cria o repositório da cópia externa ([externo] repositorio) e o\n"
    "                              arquivo com a senha dele ([externo] arquivo_senha)\n"
    "  compartilhar DESTINO        dá ao grupo da pasta de destino DESTINO os registros de\n"
    "                              backups que esta conta fez lá antes de a pasta ser do grupo\n"
    "  reservar DESTINO            dá a pasta de destino DESTINO e tudo o que ela tem ao usuário\n"
    "                              do serviço (" GB_USUARIO_SERVICO "), o único que grava nela; o\n"
    "                              grupo dela só lê (como root)\n"
    "  agendar HH:MM               liga o backup automático, todo dia a essa hora, e o teste de\n"
    "                              restauração depois dele ([teste] a_cada_dias) (como root)\n"
    "  desligar                    desliga o backup automático e o teste de restauração (como\n"
    "                              root)\n"
    "\n"
    "Códigos de saída: 0 sucesso; 1 a tabela (ou, em verificar, o banco de dados; em\n"
    "compartilhar e reservar, a pasta de destino) não pôde ser criada, aberta ou alterada;\n"
    "2 uso incorreto (comando, opção, campo ou valor inválido).");

// Returns the exit code as well as printing, so that main can refuse a command line in a single
// return statement. The text goes to the error stream, apart from a command's normal output.
int uso_incorreto(QTextStream& erro, const QString& texto) {
    erro << texto << QStringLiteral("\nUse --ajuda para ver os comandos.\n");
    return comandos::UsoIncorreto;
}

} // namespace

// Works in three stages: parse the options, check that the number of arguments suits the command,
// then run it. The checks before the try block return without calling a command, so a misshapen
// command line changes nothing. Commands return their own exit code or throw, and the handlers at
// the end choose the code for what was thrown.
int main(int argc, char* argv[]) {
    // Comes first because passwords may later be in this process's memory, and a core dump would
    // write that memory to disk.
    platform::DisableCoreDumps();
    QCoreApplication aplicacao(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gerenciador-backup-config"));
    // Qt keeps just a pointer to an installed translator, so it has to live as long as main does.
    // It is installed before the parser is used so that parsing errors come out in Portuguese.
    QTranslator traducao;
    traduz_textos_do_qt(traducao);

    QTextStream saida(stdout);
    QTextStream erro(stderr);

    QCommandLineParser argumentos;
    argumentos.setApplicationDescription(ajustado_a_colunas(descricao));
    const QCommandLineOption pasta(QStringLiteral("pasta"),
                                   QStringLiteral("Pasta da tabela path (a pasta atual, se omitida)."),
                                   QStringLiteral("PASTA"), QStringLiteral("."));
    const QCommandLineOption protegida(QStringLiteral("protegida"),
                                       QStringLiteral("Com criar: protege a tabela com a primeira senha."));
    const OpcoesComuns comuns;
    comuns.acrescenta_a(argumentos);
    argumentos.addOptions({pasta, protegida});
    argumentos.addPositionalArgument(
        QStringLiteral("comando"),
        QStringLiteral("criar, definir, mostrar, verificar, proteger, "
                       "configurar, compartilhar, reservar, externo-iniciar, agendar ou desligar"));

    // parse() reports failure by its return value, where process() would print and end the program
    // itself. This keeps usage errors on one path, with this program's exit code.
    if (!argumentos.parse(QCoreApplication::arguments()))
        return uso_incorreto(erro, argumentos.errorText());
    // Must come before the check for a missing command, so that --ajuda alone succeeds, and before
    // a command runs, so that --configuracao has already taken effect when settings are read.
    if (comuns.atende(argumentos, QCoreApplication::arguments().constFirst(),
                      QCoreApplication::applicationName(), saida))
        return comandos::Sucesso;
    const QStringList posicionais = argumentos.positionalArguments();
    if (posicionais.isEmpty())
        return uso_incorreto(erro, QStringLiteral("Falta o comando."));
    const QString comando = posicionais.first();
    // Empty when the command stands alone: mid(1) of a one-item list gives an empty list.
    const QStringList resto = posicionais.mid(1);
    const std::filesystem::path pasta_tabela = argumentos.value(pasta).toStdString();
    // Refused rather than ignored, so that nobody who adds it to definir, for example, believes
    // the table is now protected.
    if (argumentos.isSet(protegida) && comando != u"criar")
        return uso_incorreto(erro, QStringLiteral("A opção --protegida só vale com criar."));
    const bool com_destino = comando == u"compartilhar" || comando == u"reservar";
    // Exactly one destination is required: "reservar" alone and "reservar a b" are both refused.
    // The constFirst() calls further down rely on this check, as agendar's does on the next one.
    if (com_destino && resto.size() != 1)
        return uso_incorreto(erro, QStringLiteral("O comando %1 pede uma pasta de destino.").arg(comando));
    if (comando == u"agendar" && resto.size() != 1)
        return uso_incorreto(erro, QStringLiteral("O comando agendar pede a hora: agendar HH:MM."));
    // Lists the commands that take arguments, so a new one that does must be added here. The rest
    // refuse leftovers: "mostrar x" stops at this point. An unknown name followed by arguments
    // also gets this message, while an unknown name alone reaches the end of the dispatch.
    if (comando != u"definir" && comando != u"configurar" && comando != u"agendar" && !com_destino &&
        !resto.isEmpty())
        return uso_incorreto(erro, QStringLiteral("O comando %1 não aceita argumentos.").arg(comando));

    try {
        if (comando == u"criar")
            return comandos::criar(pasta_tabela, argumentos.isSet(protegida), saida);
        if (comando == u"definir") {
            // definir needs at least one assignment but has no upper limit, so its check is
            // separate from the exact counts above.
            if (resto.isEmpty())
                return uso_incorreto(erro, QStringLiteral("Falta ao menos um CAMPO=VALOR."));
            return comandos::definir(pasta_tabela, resto, saida);
        }
        if (comando == u"mostrar")
            return comandos::mostrar(pasta_tabela, saida);
        if (comando == u"verificar")
            return comandos::verificar(pasta_tabela, saida);
        if (comando == u"proteger")
            return comandos::proteger(pasta_tabela, saida);
        // An empty list is valid here and means showing the settings instead of changing them.
        if (comando == u"configurar")
            return comandos::configurar(resto, saida);
        if (comando == u"externo-iniciar")
            return comandos::externo_iniciar(saida);
        if (comando == u"compartilhar")
            return comandos::compartilhar(resto.constFirst().toStdString(), saida);
        if (comando == u"reservar")
            return comandos::reservar(resto.constFirst().toStdString(), saida);
        if (comando == u"agendar")
            return comandos::agendar(resto.constFirst(), saida);
        if (comando == u"desligar")
            return comandos::desligar(saida);
        // Reached only when no name above matched, since each branch returns.
        return uso_incorreto(erro, QStringLiteral("Comando desconhecido: %1").arg(comando));
    } catch (const ValorInvalido& recusa) {
        // ValorInvalido derives from runtime_error, so its handler has to stand before the one for
        // std::exception. Otherwise a bad field value would end with Falha instead of
        // UsoIncorreto.
        return uso_incorreto(erro, QString::fromUtf8(recusa.what()));
    } catch (const std::invalid_argument& recusa) {
        // Thrown, for example, by configurar for an argument without "=": a mistake in the command
        // line, so it gets the usage code and the hint about --ajuda.
        return uso_incorreto(erro, QString::fromUtf8(recusa.what()));
    } catch (const std::exception& falha) {
        // The remaining standard exceptions, such as a settings file that can't be read, are
        // failures of the work itself. The message is printed without the --ajuda hint, and the
        // exit code differs from that of a usage error, so a calling script can tell them apart.
        erro << QString::fromUtf8(falha.what()) << u'\n';
        return comandos::Falha;
    }
}
