#!/usr/bin/python3
"""A loopback HTTP server for the tests that takes pings as a Healthchecks server would: it answers
each request with 200 OK and appends its path and body, one line each, to FILE. Prints its port
once it listens.

    servidor_pings.py FILE
"""
import http.server
import sys

arquivo = sys.argv[1]


class Ping(http.server.BaseHTTPRequestHandler):
    def registra(self):
        tamanho = int(self.headers.get("Content-Length") or 0)
        corpo = self.rfile.read(tamanho).decode("utf-8", "replace")
        with open(arquivo, "a", encoding="utf-8") as saida:
            saida.write(f"{self.path}\t{corpo.replace(chr(10), ' ')}\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"OK")

    do_GET = do_POST = do_HEAD = registra

    def log_message(self, *argumentos):
        pass


servidor = http.server.HTTPServer(("127.0.0.1", 0), Ping)
print(servidor.server_address[1], flush=True)
servidor.serve_forever()
