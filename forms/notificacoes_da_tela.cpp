/*
 * Sends each notice as a blocking D-Bus call and turns the service's ActionInvoked signal into
 * this class's own signals. The id the service returns links the two: the next notice passes it
 * back to replace the one on screen, and acao uses it to ignore clicks on other notices, which the
 * signal reports too.
 */
#include "notificacoes_da_tela.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {

const QString kServico = QStringLiteral("org.freedesktop.Notifications");
const QString kCaminho = QStringLiteral("/org/freedesktop/Notifications");

// The body may be read as markup: the notice's own text is shown as it is.
QString sem_marcacao(QString texto) {
    // The ampersand goes first: "<" becomes "&lt;", which a later pass over "&" would turn into
    // "&amp;lt;".
    return texto.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

NotificacoesDaTela::NotificacoesDaTela(QObject* pai) : QObject(pai) {
    QDBusConnection::sessionBus().connect(kServico, kCaminho, kServico, QStringLiteral("ActionInvoked"), this,
                                          SLOT(acao(uint, QString)));
}

bool NotificacoesDaTela::mostra(const Aviso& aviso) {
    QDBusMessage pedido =
        QDBusMessage::createMethodCall(kServico, kCaminho, kServico, QStringLiteral("Notify"));
    // A failure stays until it is seen; the rest go by themselves.
    const bool grave = aviso.gravidade == Gravidade::Grave;
    QVariantMap dicas;
    dicas.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(grave ? 2 : 1));
    dicas.insert(QStringLiteral("desktop-entry"), QStringLiteral("gerenciador-backup"));
    // An id of 0, as before the first notice, replaces nothing. The closing number is the expiry:
    // 0 means never, -1 leaves it to the service.
    pedido << QStringLiteral("Gerenciador de BACKUP") << ultima << QStringLiteral("gerenciador-backup")
           << aviso.titulo << sem_marcacao(aviso.corpo)
           << QStringList{QStringLiteral("default"), QStringLiteral("Abrir o Gerenciador de BACKUP"),
                          QStringLiteral("historico"), QStringLiteral("Ver o histórico")}
           << dicas << (grave ? 0 : -1);
    const QDBusReply<uint> resposta = QDBusConnection::sessionBus().call(pedido, QDBus::Block, 5000);
    if (!resposta.isValid())
        return false;
    ultima = resposta.value();
    return true;
}

void NotificacoesDaTela::acao(uint id, const QString& chave) {
    if (id != ultima)
        return;
    // Every other key, "default" included, opens the program.
    if (chave == u"historico")
        Q_EMIT historico_pedido();
    else
        Q_EMIT abrir_pedido();
}
