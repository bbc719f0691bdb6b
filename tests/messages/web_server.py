#!/usr/bin/python3
"""HTTP server for the web import tests, on Python's own http.server.

    web_server.py [--tls CERT KEY]

Listens on 127.0.0.1 at a free port and prints "LISTENING <port>" once it
accepts connections; ends when its standard input closes. Pages:
  /latin1        200, "charset=ISO-8859-1" from the server, Latin-1 bytes
  /utf8          200, "charset=utf-8" from the server
  /meta          200, no charset from the server, <meta charset="windows-1252">
  /plain         200, no charset anywhere, UTF-8 bytes
  /notutf8       200, no charset anywhere, Latin-1 bytes
  /utf16meta     200, no charset from the server, <meta charset="utf-16">, UTF-8 bytes
  /badutf16      200, "charset=utf-16le" from the server, a lone surrogate in it
  /empty         200, no body
  /lines         200, a body with LF, CR LF and a lone CR
  /redirect      302 to /utf8
  /redirects/N   302 to /redirects/N-1 ... /redirects/0 is /utf8
  /ftp           302 to an ftp:// address
  /missing       404
  /stall         sends nothing for 60 seconds
  /large/N       200, N bytes of "x" with a Content-Length
  /stream/N      200, N bytes of "x", no length (the connection's end ends it)
"""
import http.server
import os
import ssl
import sys
import threading
import time

UTF8_PAGE = "<p>Zoë – ✓ 日本</p>".encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def page(self, body, content_type="text/html", status=200, length=True):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def big(self, size, length):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=us-ascii")
        if length:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        block = b"x" * 65536
        try:
            while size > 0:
                n = min(size, len(block))
                self.wfile.write(block[:n])
                size -= n
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        p = self.path
        if p == "/latin1":
            self.page("<p>café crème</p>".encode("latin-1"), "text/html; charset=ISO-8859-1")
        elif p == "/utf8":
            self.page(UTF8_PAGE, "text/html; charset=utf-8")
        elif p == "/meta":
            self.page(b'<html><head><meta charset="windows-1252"></head><body>\x80 \x93quoted\x94</body></html>',
                      "text/html")
        elif p == "/plain":
            self.page(UTF8_PAGE, "text/html")
        elif p == "/notutf8":
            self.page("<p>café</p>".encode("latin-1"), "text/html")
        elif p == "/utf16meta":
            self.page('<meta charset="utf-16"><p>Zoë</p>'.encode("utf-8"), "text/html")
        elif p == "/badutf16":
            self.page("<p>a".encode("utf-16-le") + b"\x00\xd8" + "</p>".encode("utf-16-le"),
                      "text/html; charset=utf-16le")
        elif p == "/empty":
            self.page(b"", "text/html")
        elif p == "/lines":
            self.page(b"<p>\none\r\ntwo\rthree</p>\n", "text/html; charset=utf-8")
        elif p == "/redirect":
            self.redirect("/utf8")
        elif p.startswith("/redirects/"):
            n = int(p.rsplit("/", 1)[1])
            self.redirect("/utf8" if n == 0 else "/redirects/%d" % (n - 1))
        elif p == "/ftp":
            self.redirect("ftp://127.0.0.1/file.txt")
        elif p == "/stall":
            time.sleep(60)
        elif p.startswith("/large/"):
            self.big(int(p.rsplit("/", 1)[1]), True)
        elif p.startswith("/stream/"):
            self.big(int(p.rsplit("/", 1)[1]), False)
        else:
            self.page(b"<h1>Not Found</h1>", "text/html", 404)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("LISTENING %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
