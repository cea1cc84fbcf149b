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
#include <QScrollArea>
#include <algorithm>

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

// The message with places to break a line where words alone would not fit: after each folder
// separator of a path too long for the line, and between the letters of a piece still too long.
// Nothing is cut; the breaks are zero-width spaces.
QString com_quebras(const QString& texto, const QFontMetrics& medida, int largura) {
    const QChar quebra(0x200B);
    QStringList palavras = texto.split(u' ');
    for (QString& palavra : palavras) {
        if (medida.horizontalAdvance(palavra) <= largura)
            continue;
        QStringList pedacos;
        QString pedaco;
        for (const QChar letra : palavra) {
            pedaco += letra;
            if (letra == u'/' || letra == u'\\') {
                pedacos << pedaco;
                pedaco.clear();
            }
        }
        pedacos << pedaco;
        for (QString& parte : pedacos)
            if (medida.horizontalAdvance(parte) > largura) {
                QString solta;
                for (const QChar letra : parte) {
                    solta += letra;
                    if (!letra.isHighSurrogate())
                        solta += quebra;
                }
                parte = solta;
            }
        palavra = pedacos.join(quebra);
    }
    return palavras.join(u' ');
}

} // namespace

Tfrmalerta::Tfrmalerta(QWidget* pai) : QDialog(pai), ui(std::make_unique<Ui::Tfrmalerta>()) {
    frmalerta = this;
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // The drawing's white panel and black text are the palette's colours for text on a page, so
    // a dark desktop theme keeps them readable.
    aparencia_de_formulario(this);
    pinta(ui->painel, QPalette::Window, palette().color(QPalette::Base));
    pinta(ui->painel, QPalette::WindowText, palette().color(QPalette::Text));
    for (auto* linha : {ui->alerta1, ui->alerta2}) {
        pinta(linha, QPalette::WindowText, palette().color(QPalette::Text));
        linha->setTextFormat(Qt::PlainText);
        linha->setWordWrap(false);
    }
    for (auto* botao : {ui->btok, ui->btcancela})
        botao->setFont(fonte_pixels(QStringLiteral("Arial"), 20, true));
    desenho = GeometriaAlerta{width(),
                              height(),
                              ui->painel->geometry(),
                              ui->alerta1->geometry(),
                              ui->alerta2->geometry(),
                              ui->btok->geometry(),
                              ui->btcancela->geometry()};
    mensagem = ui->alerta1->text();

    conecta_tratador(ui->btok, &QPushButton::clicked, this, &Tfrmalerta::btokClick);
    conecta_tratador(ui->btcancela, &QPushButton::clicked, this, &Tfrmalerta::btcancelaClick);
    executa_tratador([this] { FormCreate(); });
}

Tfrmalerta::~Tfrmalerta() {
    if (frmalerta == this)
        frmalerta = nullptr;
}

void Tfrmalerta::defineMensagem(const QString& texto) {
    mensagem = texto;
    dispoe();
}

void Tfrmalerta::FormCreate() { dispoe(); }

QMargins Tfrmalerta::moldura() const {
    const QRect fora = frameGeometry();
    const QRect dentro = geometry();
    const QMargins margens(dentro.left() - fora.left(), dentro.top() - fora.top(),
                           fora.right() - dentro.right(), fora.bottom() - dentro.bottom());
    // While the window manager is still framing the window the figures can be half-made.
    const bool plausivel = margens.left() >= 0 && margens.top() >= 0 && margens.right() >= 0 &&
                           margens.bottom() >= 0 && margens.left() + margens.right() < 100 &&
                           margens.top() + margens.bottom() < 200;
    return plausivel ? margens : moldura_aplicada;
}

void Tfrmalerta::dispoe() {
    const QScreen* tela = parentWidget() != nullptr && parentWidget()->screen() != nullptr
                              ? parentWidget()->screen()
                              : QApplication::primaryScreen();
    const QRect area = tela->availableGeometry();
    moldura_aplicada = moldura();
    const int moldura_largura = moldura_aplicada.left() + moldura_aplicada.right();
    const int moldura_altura = moldura_aplicada.top() + moldura_aplicada.bottom();
    GeometriaAlerta geometria =
        adapta_a_tela(desenho, tela->geometry().width(), area.width(), moldura_largura);

    QFont fonte = fonte_pixels(QStringLiteral("Arial Black"), 20, true);
    if (geometria.fonte_reduzida)
        fonte.setPointSize(12);
    for (auto* linha : {ui->alerta1, ui->alerta2})
        linha->setFont(fonte);

    const QFontMetrics medida(fonte);
    const int largura = geometria.alerta1.width();
    const bool uma_linha = medida.horizontalAdvance(mensagem) <= largura;
    ui->alerta1->setWordWrap(!uma_linha);
    ui->alerta1->setText(uma_linha ? mensagem : com_quebras(mensagem, medida, largura));
    ui->alerta1->setAccessibleName(mensagem);
    geometria = acomoda_texto(geometria, uma_linha ? 0 : ui->alerta1->heightForWidth(largura), area.height(),
                              moldura_altura);

    // Beyond the screen's height the message scrolls inside its line.
    if (geometria.rolagem && rolagem == nullptr) {
        rolagem = new QScrollArea(this);
        rolagem->setObjectName(QStringLiteral("rolagem"));
        rolagem->setFrameShape(QFrame::NoFrame);
        rolagem->setWidgetResizable(true);
        rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rolagem->viewport()->setAutoFillBackground(false);
        rolagem->setWidget(ui->alerta1);
        rolagem->show();
    } else if (!geometria.rolagem && rolagem != nullptr) {
        rolagem->takeWidget();
        ui->alerta1->setParent(this);
        ui->alerta1->show();
        delete std::exchange(rolagem, nullptr);
    }
    ui->painel->setGeometry(geometria.painel);
    (rolagem != nullptr ? static_cast<QWidget*>(rolagem) : ui->alerta1)->setGeometry(geometria.alerta1);
    ui->alerta2->setGeometry(geometria.alerta2);
    ui->btok->setGeometry(geometria.btok);
    ui->btcancela->setGeometry(geometria.btcancela);
    setFixedSize(geometria.largura_externa - moldura_largura, geometria.altura_cliente);
}

// Over the main window, as drawn, but never past the screen's edges.
void Tfrmalerta::centraliza() {
    const QScreen* tela = screen();
    if (tela == nullptr)
        return;
    const QRect area = tela->availableGeometry();
    QRect quadro = geometry().marginsAdded(moldura());
    quadro.moveCenter(parentWidget() != nullptr ? parentWidget()->frameGeometry().center() : area.center());
    quadro.moveLeft(
        std::clamp(quadro.left(), area.left(), std::max(area.left(), area.right() + 1 - quadro.width())));
    quadro.moveTop(
        std::clamp(quadro.top(), area.top(), std::max(area.top(), area.bottom() + 1 - quadro.height())));
    move(quadro.topLeft());
}

// The window manager tells the frame's size only once the dialog is on the screen: then the
// outer width is made right and the dialog centred again.
bool Tfrmalerta::event(QEvent* evento) {
    // Read before the event is handled: a deferred delete ends the dialog inside it.
    const auto tipo_evento = evento->type();
    const bool geometria =
        tipo_evento == QEvent::Move || tipo_evento == QEvent::Resize || tipo_evento == QEvent::WindowActivate;
    const bool tratado = QDialog::event(evento);
    if (geometria && isVisible() && moldura() != moldura_aplicada) {
        dispoe();
        centraliza();
    }
    return tratado;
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
    if (evento->spontaneous())
        return;
    centraliza();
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
