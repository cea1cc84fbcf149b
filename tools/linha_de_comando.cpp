/*
 * Gives command-line programs Qt's texts in Brazilian Portuguese and a common treatment of three
 * options. A program adds the options to its parser, parses, and then calls atende, where a true
 * result means the answer is printed and the program should end.
 */
#include "linha_de_comando.h"

#include "ufuncoes.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

// Qt keeps only a pointer to the translator, so the caller's object must live as long as its texts
// are needed. If no translation loads, Qt's own texts stay as they are.
void traduz_textos_do_qt(QTranslator& traducao) {
    if (traducao.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&traducao);
}

OpcoesComuns::OpcoesComuns()
    : ajuda_({QStringLiteral("h"), QStringLiteral("ajuda"), QStringLiteral("help")},
             QStringLiteral("Mostra esta ajuda.")),
      versao_(QStringLiteral("versao"), QStringLiteral("Mostra a versão.")),
      configuracao_(QStringLiteral("configuracao"),
                    QStringLiteral("Pasta das configurações do sistema, onde fica "
                                   "gerenciador-backup/gerenciador-backup.ini (/etc/xdg, se omitida)."),
                    QStringLiteral("PASTA")) {}

void OpcoesComuns::acrescenta_a(QCommandLineParser& opcoes) const {
    opcoes.addOptions({ajuda_, versao_, configuracao_});
}

bool OpcoesComuns::atende(const QCommandLineParser& opcoes, const QString& chamado, const QString& nome,
                          QTextStream& saida) const {
    // Help wins over version when both are given, and either one returns before the settings
    // folder is applied.
    if (opcoes.isSet(ajuda_)) {
        // The program's name in the "Uso:" line, not the path it was started by.
        QString texto = opcoes.helpText();
        const qsizetype onde = texto.indexOf(chamado);
        if (onde >= 0)
            texto.replace(onde, chamado.size(), nome);
        saida << texto << Qt::flush;
        return true;
    }
    if (opcoes.isSet(versao_)) {
        saida << QStringLiteral("%1 %2\n").arg(nome, versao_executavel()) << Qt::flush;
        return true;
    }
    // QSettings objects that already exist are not affected by setPath, so this must run before
    // the system settings are first opened.
    if (opcoes.isSet(configuracao_))
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, opcoes.value(configuracao_));
    return false;
}
