/*
 * Asks the kernel for an unused loopback port by binding a socket to port 0, reads back the number
 * it chose and closes the socket, so that the caller can bind the port itself.
 */
#include "porta_livre.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

int porta_livre() {
    const int soquete = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof(endereco);
    if (::bind(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
        ::getsockname(soquete, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        ::close(soquete);
        throw std::runtime_error("nenhuma porta livre no loopback");
    }
    ::close(soquete);
    return ntohs(endereco.sin_port);
}
