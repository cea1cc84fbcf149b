// gerenciador-backup-config: creates, inspects and checks the settings table `path` of an
// installation, for installers and support staff.
#include "comandos.h"
#include "valor_campo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const QString descricao = QStringLiteral(
    "Cria, mostra e verifica a tabela de configurações path de uma instalação do Gerenciador de BACKUP.\n"
    "\n"
    "Comandos:\n"
    "  criar [--protegida]         cria path.db com todos os campos e um registro vazio;\n"
    "                              --protegida a protege com a primeira senha de tabela\n"
    "  definir CAMPO=VALOR ...     altera campos do primeiro registro (VALOR vazio limpa o campo;\n"
    "                              lógicos aceitam True ou False); nada é gravado se algum valor\n"
    "                              estiver errado\n"
    "  mostrar                     mostra os oito campos que o programa lê (a senha pw, mascarada)\n"
    "  verificar                   faz o que o programa faz ao iniciar (abre a tabela, cria a pasta\n"
    "                              temp se faltar e abre o banco de dados de dados, local ou no\n"
    "                              servidor) e diz a primeira falha\n"
    "\n"
    "Códigos de saída: 0 sucesso; 1 a tabela (ou, em verificar, o banco de dados) não pôde ser\n"
    "criada, aberta ou alterada;\n"
    "2 uso incorreto (comando, opção, campo ou valor inválido).");

int uso_incorreto(QTextStream& erro, const QString& texto) {
    erro << texto << QStringLiteral("\nUse --ajuda para ver os comandos.\n");
    return comandos::UsoIncorreto;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication aplicacao(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gerenciador-backup-config"));
    QTranslator traducao;
    if (traducao.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&traducao);

    QTextStream saida(stdout);
    QTextStream erro(stderr);

    QCommandLineParser argumentos;
    argumentos.setApplicationDescription(descricao);
    const QCommandLineOption ajuda({QStringLiteral("h"), QStringLiteral("ajuda"), QStringLiteral("help")},
                                   QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption pasta(QStringLiteral("pasta"),
                                   QStringLiteral("Pasta da tabela path (a pasta atual, se omitida)."),
                                   QStringLiteral("PASTA"), QStringLiteral("."));
    const QCommandLineOption protegida(QStringLiteral("protegida"),
                                       QStringLiteral("Com criar: protege a tabela com a primeira senha."));
    argumentos.addOptions({ajuda, pasta, protegida});
    argumentos.addPositionalArgument(QStringLiteral("comando"),
                                     QStringLiteral("criar, definir, mostrar ou verificar"));

    if (!argumentos.parse(QCoreApplication::arguments()))
        return uso_incorreto(erro, argumentos.errorText());
    if (argumentos.isSet(ajuda)) {
        saida << argumentos.helpText();
        return comandos::Sucesso;
    }
    const QStringList posicionais = argumentos.positionalArguments();
    if (posicionais.isEmpty())
        return uso_incorreto(erro, QStringLiteral("Falta o comando."));
    const QString comando = posicionais.first();
    const QStringList resto = posicionais.mid(1);
    const std::filesystem::path pasta_tabela = argumentos.value(pasta).toStdString();
    if (argumentos.isSet(protegida) && comando != u"criar")
        return uso_incorreto(erro, QStringLiteral("A opção --protegida só vale com criar."));
    if (comando != u"definir" && !resto.isEmpty())
        return uso_incorreto(erro, QStringLiteral("O comando %1 não aceita argumentos.").arg(comando));

    try {
        if (comando == u"criar")
            return comandos::criar(pasta_tabela, argumentos.isSet(protegida), saida);
        if (comando == u"definir") {
            if (resto.isEmpty())
                return uso_incorreto(erro, QStringLiteral("Falta ao menos um CAMPO=VALOR."));
            return comandos::definir(pasta_tabela, resto, saida);
        }
        if (comando == u"mostrar")
            return comandos::mostrar(pasta_tabela, saida);
        if (comando == u"verificar")
            return comandos::verificar(pasta_tabela, saida);
        return uso_incorreto(erro, QStringLiteral("Comando desconhecido: %1").arg(comando));
    } catch (const ValorInvalido& recusa) {
        return uso_incorreto(erro, QString::fromUtf8(recusa.what()));
    } catch (const std::exception& falha) {
        erro << QString::fromUtf8(falha.what()) << u'\n';
        return comandos::Falha;
    }
}
