#include "ualerta.h"

#include "aparencia.h"
#include "geometria_alerta.h"
#include "tratador.h"
#include "ui_ualerta.h"
#include "uprinc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

Tfrmalerta* frmalerta = nullptr;

namespace {

constexpr int tecla_enter = 13;
constexpr int tecla_esc = 27;

int codigo_tecla(const QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return tecla_enter;
    case Qt::Key_Escape:
        return tecla_esc;
    default:
        return 0;
    }
}

} // namespace

Tfrmalerta::Tfrmalerta(QWidget* pai) : QDialog(pai), ui(std::make_unique<Ui::Tfrmalerta>()) {
    frmalerta = this;
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    aparencia_de_formulario(this);
    aparencia_de_forma(ui->painel, Qt::white);
    for (auto* linha : {ui->alerta1, ui->alerta2}) {
        linha->setFont(fonte_pixels(QStringLiteral("Arial Black"), 20, true));
        linha->setWordWrap(false);
    }
    for (auto* botao : {ui->btok, ui->btcancela})
        botao->setFont(fonte_pixels(QStringLiteral("Arial"), 20, true));

    conecta_tratador(ui->btok, &QPushButton::clicked, this, &Tfrmalerta::btokClick);
    conecta_tratador(ui->btcancela, &QPushButton::clicked, this, &Tfrmalerta::btcancelaClick);
    executa_tratador([this] { FormCreate(); });
    setFixedSize(size());
}

Tfrmalerta::~Tfrmalerta() {
    if (frmalerta == this)
        frmalerta = nullptr;
}

void Tfrmalerta::defineMensagem(const QString& mensagem) { ui->alerta1->setText(mensagem); }

void Tfrmalerta::FormCreate() {
    const QScreen* tela =
        parentWidget() != nullptr ? parentWidget()->screen() : QApplication::primaryScreen();
    const GeometriaAlerta desenho{frameGeometry().width(),
                                  ui->painel->geometry(),
                                  ui->alerta1->geometry(),
                                  ui->alerta2->geometry(),
                                  ui->btok->geometry(),
                                  ui->btcancela->geometry(),
                                  false};
    const GeometriaAlerta adaptada = adapta_a_tela(desenho, tela->geometry().width());
    if (!adaptada.fonte_reduzida)
        return;
    for (auto* linha : {ui->alerta1, ui->alerta2}) {
        QFont fonte = linha->font();
        fonte.setPointSize(12);
        linha->setFont(fonte);
    }
    ui->painel->setGeometry(adaptada.painel);
    ui->alerta1->setGeometry(adaptada.alerta1);
    ui->alerta2->setGeometry(adaptada.alerta2);
    ui->btok->setGeometry(adaptada.btok);
    ui->btcancela->setGeometry(adaptada.btcancela);
    resize(adaptada.largura_externa - (frameGeometry().width() - width()), height());
}

void Tfrmalerta::FormActivate() {
    if (tipo == 0 || tipo >= 2)
        ui->btok->hide();
    escolha = 0;
}

void Tfrmalerta::FormKeyDown(int tecla) {
    if (tecla == tecla_enter) {
        if (tipo == 1)
            ui->btok->click();
        else if (tipo == 0)
            ui->btcancela->click();
    } else if (tecla == tecla_esc) {
        ui->btcancela->click();
    }
}

void Tfrmalerta::btokClick() {
    if (tipo >= 2)
        return;
    escolha = 1;
    done(escolha);
}

void Tfrmalerta::btcancelaClick() {
    escolha = 0;
    done(escolha);
}

// Activation comes with the showing: a window system without a window manager never activates
// the dialog, and the notice must still hide its OK button.
void Tfrmalerta::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!evento->spontaneous())
        executa_tratador([this] { FormActivate(); });
}

// The dialog answers Enter and Esc itself; the default dialog keys must not get them.
void Tfrmalerta::keyPressEvent(QKeyEvent* evento) {
    const int tecla = codigo_tecla(evento);
    executa_tratador([this, tecla] { FormKeyDown(tecla); });
    evento->accept();
}

// Closing by the window manager's own means counts as going back.
void Tfrmalerta::closeEvent(QCloseEvent* evento) {
    escolha = 0;
    QDialog::closeEvent(evento);
}

bool exibe_alerta(const QString& mensagem, qint32 tipo) {
    QPointer<QWidget> ativa = QApplication::activeWindow();
    auto* dialogo = new Tfrmalerta(frmprinc);
    dialogo->defineMensagem(mensagem);
    dialogo->tipo = tipo;
    dialogo->exec();
    const bool confirmou = dialogo->escolha == 1;
    dialogo->deleteLater();
    // Hand the focus back to the window the alert covered, whatever the window manager does.
    if (ativa != nullptr)
        ativa->activateWindow();
    return confirmou;
}
