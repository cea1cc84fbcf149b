#include "operador.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

namespace operador {
namespace {

QString titulo() { return QGuiApplication::applicationDisplayName(); }

// The window a box belongs to: the one given, or, while that one is not on the screen, the
// nearest one above it that is.
QWidget* dono(QWidget* pai) {
    QWidget* janela = pai != nullptr ? pai->window() : nullptr;
    while (janela != nullptr && !janela->isVisible())
        janela = janela->parentWidget() != nullptr ? janela->parentWidget()->window() : nullptr;
    return janela != nullptr ? janela : pai;
}

// A message box centred over the window it belongs to by the geometry Qt placed that window at.
// The toolkit's own placement asks the display server where the window is, and a window manager
// that has not yet framed a window just shown answers with the screen's corner.
class Caixa : public QMessageBox {
public:
    Caixa(Icon icone, const QString& texto, StandardButtons botoes, QWidget* pai)
        : QMessageBox(icone, titulo(), texto, botoes, dono(pai)) {}

protected:
    void showEvent(QShowEvent* evento) override {
        QMessageBox::showEvent(evento);
        if (parentWidget() != nullptr && !evento->spontaneous())
            move(parentWidget()->window()->frameGeometry().center() - rect().center());
    }
};

} // namespace

void mostra_erro(QWidget* pai, const QString& texto) {
    Caixa(QMessageBox::Critical, texto, QMessageBox::Ok, pai).exec();
}

void avisa(QWidget* pai, const QString& texto, const QString& detalhes) {
    Caixa caixa(QMessageBox::Warning, texto, QMessageBox::Ok, pai);
    caixa.setDetailedText(detalhes);
    // Enter always takes OK, even once the button that shows the details has the focus.
    for (auto* botao : caixa.findChildren<QPushButton*>())
        if (botao != caixa.button(QMessageBox::Ok))
            botao->setAutoDefault(false);
    caixa.exec();
}

void informa(QWidget* pai, const QString& texto) {
    Caixa(QMessageBox::Information, texto, QMessageBox::Ok, pai).exec();
}

bool confirma(QWidget* pai, const QString& texto) {
    Caixa caixa(QMessageBox::Question, texto, QMessageBox::Yes | QMessageBox::No, pai);
    caixa.setDefaultButton(QMessageBox::No);
    return caixa.exec() == QMessageBox::Yes;
}

RespostaFalha pergunta_falha(QWidget* pai, const QString& arquivo, const QString& motivo) {
    Caixa caixa(QMessageBox::Warning,
                QStringLiteral("Não foi possível copiar:\n%1\n\nMotivo: %2").arg(arquivo, motivo),
                QMessageBox::NoButton, pai);
    auto* tentar = caixa.addButton(QStringLiteral("Tentar novamente"), QMessageBox::AcceptRole);
    auto* ignorar = caixa.addButton(QStringLiteral("Ignorar"), QMessageBox::DestructiveRole);
    auto* cancelar = caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(tentar);
    caixa.setEscapeButton(cancelar);
    caixa.exec();
    if (caixa.clickedButton() == tentar)
        return RespostaFalha::TentarNovamente;
    if (caixa.clickedButton() == ignorar)
        return RespostaFalha::Ignorar;
    return RespostaFalha::Cancelar;
}

QString escolhe_pasta(QWidget* pai, const QString& inicial) {
    return QFileDialog::getExistingDirectory(pai, QStringLiteral("Selecione a pasta"), inicial);
}

} // namespace operador
