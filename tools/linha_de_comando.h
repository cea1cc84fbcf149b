#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QTextStream>
#include <QTranslator>

// What the command-line programs share: Qt's own texts in Portuguese, and the options each has —
// help, version and the folder of the system's settings.

// Loads and installs Qt's Portuguese texts (the parser's messages) into the running program.
void traduz_textos_do_qt(QTranslator& traducao);

class OpcoesComuns {
public:
    OpcoesComuns();

    void acrescenta_a(QCommandLineParser& opcoes) const;
    // After parsing: prints the help or the version when asked and returns true (the program
    // then ends with success); else points the system's settings at --configuracao when given.
    // `chamado`, the program's path as started, becomes `nome` in the help.
    bool atende(const QCommandLineParser& opcoes, const QString& chamado, const QString& nome,
                QTextStream& saida) const;

private:
    QCommandLineOption ajuda_;
    QCommandLineOption versao_;
    QCommandLineOption configuracao_;
};
