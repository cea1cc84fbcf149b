#!/usr/bin/python3
"""A loopback SMTP server for the tests (aiosmtpd): it asks for a login (the one given), keeps each
message it takes as a file of FOLDER, and prints its port once it listens. The password comes on
its input, so no command line holds it.

    echo PASSWORD | servidor_smtp.py FOLDER USER
"""
import pathlib
import socket
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

pasta = pathlib.Path(sys.argv[1])
usuario, senha = sys.argv[2].encode(), sys.stdin.readline().strip().encode()


class Guarda:
    def __init__(self):
        self.contador = 0

    async def handle_DATA(self, server, session, envelope):
        self.contador += 1
        (pasta / f"{self.contador:03}.eml").write_bytes(envelope.original_content)
        return "250 OK"


def confere(server, session, envelope, mechanism, auth_data):
    certo = isinstance(auth_data, LoginPassword) and auth_data.login == usuario and auth_data.password == senha
    return AuthResult(success=certo)


# A free port, chosen by the system: the controller cannot listen on port 0 itself.
with socket.socket() as livre:
    livre.bind(("127.0.0.1", 0))
    porta = livre.getsockname()[1]
controlador = Controller(Guarda(), hostname="127.0.0.1", port=porta, authenticator=confere, auth_required=True,
                         auth_require_tls=False)
controlador.start()
print(controlador.port, flush=True)
threading.Event().wait()
