/*
 * Listens on a loopback port without accepting, so the kernel completes a client's handshake and
 * the client then waits for a reply; conexoes() empties that queue to count the connections.
 */
#include "servidor_mudo.h"

#include <QtGlobal>
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ServidorMudo::ServidorMudo(int porta)
    : ouvinte_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const int sim = 1;
    ::setsockopt(ouvinte_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
    if (::bind(ouvinte_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(ouvinte_, 8) != 0)
        qFatal("a porta %d não pôde ser ocupada", porta);
}

ServidorMudo::~ServidorMudo() { ::close(ouvinte_); }

int ServidorMudo::conexoes() {
    int aceitas = 0;
    // The listener is non-blocking: accept4 returns -1 once the queue is empty, which ends the
    // loop instead of waiting.
    for (int conexao; (conexao = ::accept4(ouvinte_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        ::close(conexao);
        ++aceitas;
    }
    return aceitas;
}
