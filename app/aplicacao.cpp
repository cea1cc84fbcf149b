#include "aplicacao.h"

#include "configuracao_sistema.h"
#include "icones.h"
#include "operador.h"
#include "restauracao.h"
#include "tratador.h"
#include "udm.h"
#include "uespera.h"
#include "uprinc.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>

namespace {

// The forms were drawn with Windows fonts; these are their look-alikes on other systems.
void substitui_fontes() {
    const QStringList sem_serifa{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                 QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sem_serifa);
    QFont::insertSubstitutions(QStringLiteral("Arial Black"), sem_serifa);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sem_serifa);
}

} // namespace

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    // Operators read Portuguese, whatever language the machine was installed in.
    const QLocale portugues(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(portugues);
    if (traducao_qt.load(portugues, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&traducao_qt);
    substitui_fontes();
    setWindowIcon(icone_png({QStringLiteral(":/icones/gerenciador-backup.png")}));
    setDesktopFileName(QStringLiteral("gerenciador-backup"));
    define_exibicao_padrao_erro([this](const std::exception& erro) { exibeErro(erro); });
}

// The data module goes first, closing its databases, then the main window.
Aplicacao::~Aplicacao() {
    modulo_dados.reset();
    dm = nullptr;
    janela_principal.reset();
    frmprinc = nullptr;
    define_exibicao_padrao_erro({});
}

void Aplicacao::defineTitulo(const QString& titulo) { setApplicationName(titulo); }

void Aplicacao::criaJanelaPrincipal() {
    janela_principal = std::make_unique<Tfrmprinc>();
    frmprinc = janela_principal.get();
}

void Aplicacao::mostraJanelaPrincipal() { janela_principal->show(); }

void Aplicacao::criaModuloDados() {
    modulo_dados = std::make_unique<Tdm>();
    dm = modulo_dados.get();
    RestauracaoEmOrdem restauracao;
    executa_tratador([&] {
        espera(janela_principal.get(), QStringLiteral("Conectando ao servidor…"), [&] {
            modulo_dados->Loaded();
            // A restore a crash interrupted is put in order before the data is opened.
            restauracao = poe_restauracao_em_ordem();
            modulo_dados->DataModuleCreate();
        });
    });
    if (!restauracao.texto.isEmpty())
        operador::avisa(janela_principal.get(), restauracao.texto);
    janela_principal->le_estado();
}

void Aplicacao::avisaConfiguracoesInvalidas() {
    const QStringList avisos = configuracoes_invalidas();
    if (!avisos.isEmpty() && janela_principal->isVisible())
        operador::avisa(janela_principal.get(), avisos.join(QStringLiteral("\n\n")));
}

// A window closed already (while start-up connected, or over its error) ends the program here:
// the loop would otherwise wait for a window nobody can see.
int Aplicacao::executa() {
    if (janela_principal->isVisible())
        exec();
    return 0;
}

// The box goes over the active window, or over the main window when none is active yet (an
// error of start-up); closing it hands the focus back there, whatever the window manager does.
void Aplicacao::exibeErro(const std::exception& erro) {
    QPointer<QWidget> pai = activeWindow();
    if (pai == nullptr && janela_principal != nullptr && janela_principal->isVisible())
        pai = janela_principal.get();
    operador::mostra_erro(pai, QString::fromUtf8(erro.what()));
    if (pai != nullptr && pai->isVisible())
        pai->activateWindow();
}
