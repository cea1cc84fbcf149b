#pragma once

#include <QApplication>
#include <QTranslator>
#include <exception>
#include <memory>

class Tdm;
class Tfrmprinc;

// The application object: it owns the main window and the data module for the whole run, titles
// the program and is the default error display for whatever escapes an event handler.
class Aplicacao : public QApplication {
public:
    Aplicacao(int& argc, char** argv);
    ~Aplicacao() override;

    // The text shown for the program in the task bar and on its message boxes.
    void defineTitulo(const QString& titulo);
    void criaJanelaPrincipal();
    void mostraJanelaPrincipal();
    // Creates the data module, which connects to the databases while the windows keep painting
    // and a small window says so; a failure there is shown and start-up goes on with the module
    // as far as it got.
    void criaModuloDados();
    // Says, over the main window, which settings of the system's settings file are not taken.
    void avisaConfiguracoesInvalidas();
    // Runs the message loop until the main window closes.
    int executa();

private:
    void exibeErro(const std::exception& erro);

    QTranslator traducao_qt;
    std::unique_ptr<Tfrmprinc> janela_principal;
    std::unique_ptr<Tdm> modulo_dados;
};
