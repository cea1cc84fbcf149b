/*
 * Polls for the active modal dialog from timers, which keep firing inside the nested event loop a
 * modal dialog runs, so a test can act on a dialog that blocks it. The waits have to be armed
 * before the call that opens the dialog. A single wait stops itself once it acts or its time runs
 * out, while CaixasRespondidas goes on answering until it is destroyed.
 */
#include "modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

void quando_modal_aparecer(std::function<void(QWidget*)> acao, const char* classe, int limite_ms) {
    auto* relogio = new QTimer(qApp);
    const QDeadlineTimer prazo(limite_ms);
    QObject::connect(relogio, &QTimer::timeout, relogio, [relogio, acao, classe, prazo] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && (classe == nullptr || modal->inherits(classe))) {
            // Stopped before the action runs: the action may spin the event loop itself, and a
            // live timer would then call it again.
            relogio->deleteLater();
            relogio->stop();
            acao(modal);
        } else if (prazo.hasExpired()) {
            relogio->deleteLater();
            relogio->stop();
            QTest::qFail("nenhum diálogo modal apareceu a tempo", __FILE__, __LINE__);
        }
    });
    relogio->start(20);
}

void tecla_no_modal(Qt::Key tecla) {
    quando_modal_aparecer([tecla](QWidget* modal) { QTest::keyClick(modal, tecla); });
}

QString texto_da_caixa(QWidget* dialogo) {
    auto* caixa = qobject_cast<QMessageBox*>(dialogo);
    return caixa != nullptr ? caixa->text() : QString();
}

void clica_botao_da_caixa(QWidget* dialogo, const QString& texto) {
    for (auto* botao : dialogo->findChildren<QAbstractButton*>()) {
        if (botao->text().remove(u'&') == texto) {
            botao->click();
            return;
        }
    }
    qWarning("o diálogo não tem o botão %s", qPrintable(texto));
}

CaixasRespondidas::CaixasRespondidas() {
    QObject::connect(&relogio_, &QTimer::timeout, &relogio_, [this] {
        // A box still open at the next tick, 20 ms later, is noted and answered again.
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (caixa == nullptr || !caixa->isVisible() || caixa == deixada)
            return;
        textos << caixa->text();
        detalhes << caixa->detailedText();
        QTest::keyClick(caixa, Qt::Key_Return);
    });
    relogio_.start(20);
}

void escolhe_pasta_e_le_o_aviso(const QString& pasta, QString& aviso, QString* oferecida) {
    quando_modal_aparecer([pasta, &aviso, oferecida](QWidget* modal) {
        auto* seletor = qobject_cast<QFileDialog*>(modal);
        if (oferecida != nullptr)
            *oferecida = seletor->directory().absolutePath();
        seletor->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(pasta);
        // Armed before the picker is accepted, so the box is caught even if it opens within that
        // call; the class filter keeps the wait from taking the picker itself.
        quando_modal_aparecer(
            [&aviso](QWidget* fim) {
                aviso = texto_da_caixa(fim);
                QTest::keyClick(fim, Qt::Key_Return);
            },
            "QMessageBox");
        // QFileDialog declares accept() protected, so the call goes through QDialog, where it is
        // public; being virtual, it still runs the picker's own version.
        static_cast<QDialog*>(seletor)->accept();
    });
}
