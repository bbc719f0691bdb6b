#!/usr/bin/python3
"""SMTP server for the tests, on Debian's python3-aiosmtpd.

Run with /usr/bin/python3 (tests get the path in PP_SYSTEM_PYTHON):

    smtp_server.py --dir DIR [options]

It listens on 127.0.0.1 at a free port (or --port) and, once it accepts
connections, prints "LISTENING <port>" on stdout. It stops on SIGTERM, and
with --exit-with-stdin also when its standard input closes (so it never
outlives a test that crashed).

What it keeps in DIR:
  0001.eml, 0002.eml ...  every message exactly as received over DATA
                          (dot-unstuffed, CR LF line ends)
  0001.json ...           its envelope: mail_from, rcpt_tos, connection
                          (1-based number), tls, auth_user
  stats.json              connections, messages, auth_attempts,
                          auth_successes, commands (count per verb, e.g.
                          "AUTH", "NOOP", "QUIT"); rewritten before the
                          server answers, so a client that has its reply
                          can read the count
  ca.pem                  with --starttls or --implicit-tls: the test
                          certificate authority a client must trust (made
                          with the openssl command in --cert-dir, default
                          DIR, unless already there); the server
                          certificate is for localhost and 127.0.0.1

Behaviour, from these options or from DIR/control.json, which is read again
whenever it changes (keys: the option names without "--", "-" written "_",
e.g. {"refuse_rcpt": "^bad", "stall": "data"}; auth and starttls apply to
connections made after the change; implicit TLS is an option only):
  --refuse-mail REGEX    550 for every sender (MAIL FROM) that matches
  --refuse-rcpt REGEX    550 for every recipient that matches
  --tempfail-rcpt REGEX  451 for every recipient that matches
  --refuse-data REGEX    554 to the DATA command when a recipient matches
  --refuse-message REGEX 550 after the message data when a recipient matches
  --close-rcpt REGEX     "421 4.7.0 ... closing connection" for every
                         recipient that matches, then the connection is closed
  --pipelining           offer PIPELINING (RFC 2920) in the EHLO reply
  --auth USER:PASSWORD   require AUTH (PLAIN or LOGIN) with these before MAIL;
                         AUTH is offered and accepted only over TLS; a wrong
                         password gets "535 5.7.8 Authentication credentials
                         invalid"
  --auth-in-clear        offer and accept AUTH without TLS too (what a
                         careless server does; a client must not use it)
  --starttls             offer STARTTLS
  --implicit-tls         TLS from the first byte, as on port 465
  --stall WHERE          never answer: greeting (accepts, says nothing), ehlo,
                         mail, rcpt, data (takes the message, never gives the
                         final reply) or quit
  --drop-in-data         after "354" and the first line of the message,
                         cut the connection
  --refuse-auth          refuse every AUTH with "535 5.7.8 Authentication
                         failed for ..." repeating the client's last line
                         (the AUTH PLAIN command, or the LOGIN password line),
                         as careless servers do
  --auth-mechanism MECH  offer only PLAIN or only LOGIN
  --require-fqdn-helo    "504 5.5.2" for an EHLO or HELO whose name is neither
                         dotted nor an address literal (postfix's
                         reject_non_fqdn_helo_hostname)

stats.json also lists helo_names: the name of every EHLO and HELO, in order.
"""

import argparse
import asyncio
import functools
import json
import os
import re
import signal
import ssl
import subprocess
import sys
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult

warnings.simplefilter("ignore")

CONTROL_KEYS = ("refuse_mail", "refuse_rcpt", "tempfail_rcpt", "refuse_data", "refuse_message", "close_rcpt",
                "pipelining", "auth", "auth_in_clear", "starttls", "stall", "drop_in_data", "refuse_auth",
                "auth_mechanism", "require_fqdn_helo")
QUALIFIED_HELO = re.compile(r"^(\[[0-9A-Fa-f:.IPv]+\]|[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)$")


class State:
    def __init__(self, args):
        self.dir = args.dir
        self.base = {k: getattr(args, k) for k in CONTROL_KEYS}
        self.control_path = os.path.join(self.dir, "control.json")
        self.control_mtime = None
        self.control = {}
        self.stats = {"connections": 0, "messages": 0, "auth_attempts": 0, "auth_successes": 0,
                      "commands": {}, "helo_names": []}
        self.cert_dir = args.cert_dir or self.dir
        self.tls_context = None

    def get(self, key):
        try:
            mtime = os.stat(self.control_path).st_mtime_ns
        except FileNotFoundError:
            mtime = None
        if mtime != self.control_mtime:
            self.control_mtime = mtime
            self.control = {}
            if mtime is not None:
                with open(self.control_path, encoding="utf-8") as f:
                    self.control = json.load(f)
        return self.control.get(key, self.base[key])

    def save_stats(self):
        write_json(os.path.join(self.dir, "stats.json"), self.stats)

    def count(self, key, step=1):
        self.stats[key] += step
        self.save_stats()

    def count_command(self, verb):
        commands = self.stats["commands"]
        commands[verb] = commands.get(verb, 0) + 1
        self.save_stats()

    def server_context(self):
        if self.tls_context is None:
            cert, key = make_certificates(self.cert_dir)
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cert, key)
            self.tls_context = ctx
        return self.tls_context


def write_json(path, value):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1)
    os.replace(tmp, path)


def make_certificates(cert_dir):
    """A test CA (ca.pem) and a server certificate it signed, for localhost and 127.0.0.1."""
    os.makedirs(cert_dir, exist_ok=True)
    ca, ca_key = os.path.join(cert_dir, "ca.pem"), os.path.join(cert_dir, "ca.key")
    cert, key = os.path.join(cert_dir, "server.pem"), os.path.join(cert_dir, "server.key")
    if all(os.path.exists(p) for p in (ca, cert, key)):
        return cert, key
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = functools.partial(subprocess.run, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "3",
         "-subj", "/CN=Pelicanpost Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    csr = os.path.join(cert_dir, "server.csr")
    run(["openssl", "req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=localhost"])
    ext = os.path.join(cert_dir, "server.ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", cert, "-days", "3", "-extfile", ext])
    return cert, key


async def forever():
    await asyncio.get_running_loop().create_future()


class Handler:
    def __init__(self, state):
        self.state = state

    def matches(self, key, address):
        pattern = self.state.get(key)
        return bool(pattern) and re.search(pattern, address) is not None

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.state.get("pipelining"):
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.matches("refuse_mail", address):
            return "550 5.7.1 <{}>: Sender address rejected: Access denied".format(address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        for key, reply in (("refuse_rcpt", "550 5.1.1 <{}>: Recipient address rejected: User unknown"),
                           ("tempfail_rcpt", "451 4.3.0 <{}>: Temporary failure, please try again later")):
            pattern = self.state.get(key)
            if pattern and re.search(pattern, address):
                return reply.format(address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_AUTH(self, server, session, envelope, args):
        self.state.count("auth_attempts")
        return MISSING

    async def handle_DATA(self, server, session, envelope):
        if any(self.matches("refuse_message", address) for address in envelope.rcpt_tos):
            return "550 5.7.1 Message content rejected"
        number = self.state.stats["messages"] + 1
        base = os.path.join(self.state.dir, "%04d" % number)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.replace(base + ".eml.tmp", base + ".eml")
        write_json(base + ".json", {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "connection": server.connection_number,
            "tls": server.is_tls(),
            "auth_user": server.logged_on_user,
        })
        self.state.count("messages")
        if self.state.get("stall") == "data":
            await forever()
        return "250 2.0.0 Ok: queued as %04d" % number


class TestSMTP(SMTP):
    def __init__(self, state, implicit_tls, **kwargs):
        self.state = state
        self.implicit_tls = implicit_tls
        self.connection_number = 0
        self.logged_on_user = None
        super().__init__(Handler(state), **kwargs)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._wrap(verb, method)

    def _wrap(self, verb, method):
        @functools.wraps(method)
        async def counted(arg):
            self.state.count_command(verb)
            if self.state.get("stall") == verb.lower():
                await forever()
            if verb in ("EHLO", "HELO"):
                self.state.stats["helo_names"].append(arg or "")
                self.state.save_stats()
                if self.state.get("require_fqdn_helo") and not QUALIFIED_HELO.match(arg or ""):
                    await self.push("504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname" % arg)
                    return
            if verb == "AUTH" and self.state.get("refuse_auth"):
                await self.refuse_auth(arg or "")
                return
            handler = self.event_handler
            if verb == "RCPT" and handler.matches("close_rcpt", self._address_in(arg)):
                await self.push("421 4.7.0 pelicanpost-test Error: too many errors, closing connection")
                (self._original_transport or self.transport).close()
                await forever()
            if verb == "DATA" and any(handler.matches("refuse_data", a) for a in self.envelope.rcpt_tos):
                await self.push("554 5.5.1 Error: no valid recipients")
                return
            if verb == "DATA" and self.state.get("drop_in_data") and self.envelope.rcpt_tos:
                await self.push("354 End data with <CR><LF>.<CR><LF>")
                await self._reader.readuntil(b"\r\n")
                (self._original_transport or self.transport).abort()
                await forever()
            await method(arg)
        return counted

    @staticmethod
    def _address_in(arg):
        start, end = (arg or "").find("<"), (arg or "").find(">")
        return arg[start + 1:end] if 0 <= start < end else (arg or "")

    async def refuse_auth(self, arg):
        self.state.count("auth_attempts")
        if self._auth_require_tls and self._tls_protocol is None:
            await self.push("538 5.7.11 Encryption required for requested authentication mechanism")
            return
        mechanism, _, initial = arg.partition(" ")
        echoed = "AUTH " + arg
        if mechanism.upper() == "LOGIN":
            if not initial:
                await self.push("334 VXNlcm5hbWU6")
                await self._reader.readline()
            await self.push("334 UGFzc3dvcmQ6")
            echoed = (await self._reader.readline()).decode("ascii", "replace").strip()
        elif not initial:
            await self.push("334 ")
            echoed = "AUTH PLAIN " + (await self._reader.readline()).decode("ascii", "replace").strip()
        await self.push("535 5.7.8 Authentication failed for " + echoed)

    def is_tls(self):
        return self.implicit_tls or self._tls_protocol is not None

    def connection_made(self, transport):
        if self._original_transport is None:
            self.state.count("connections")
            self.connection_number = self.state.stats["connections"]
        super().connection_made(transport)

    async def _handle_client(self):
        if self.state.get("stall") == "greeting":
            await forever()
        await super()._handle_client()



def authenticate(state, server, session, envelope, mechanism, auth_data):
    user, _, password = (state.get("auth") or "").partition(":")
    ok = (auth_data.login.decode("utf-8", "replace") == user
          and auth_data.password.decode("utf-8", "replace") == password)
    if ok:
        state.count("auth_successes")
        server.logged_on_user = user
    return AuthResult(success=ok, handled=False)


def make_protocol(state, implicit):
    auth = state.get("auth")
    kwargs = {"hostname": "pelicanpost-test", "ident": "Pelicanpost test SMTP"}
    if state.get("starttls") and not implicit:
        kwargs["tls_context"] = state.server_context()
    if auth:
        kwargs["auth_required"] = True
        # With implicit TLS the whole connection is encrypted already.
        kwargs["auth_require_tls"] = not implicit and not state.get("auth_in_clear")
        kwargs["authenticator"] = functools.partial(authenticate, state)
        only = (state.get("auth_mechanism") or "").upper()
        if only:
            kwargs["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m != only]
    return TestSMTP(state, implicit, **kwargs)


async def main():
    parser = argparse.ArgumentParser(description="SMTP server for the tests")
    parser.add_argument("--dir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert-dir")
    parser.add_argument("--refuse-mail")
    parser.add_argument("--refuse-rcpt")
    parser.add_argument("--tempfail-rcpt")
    parser.add_argument("--refuse-data")
    parser.add_argument("--refuse-message")
    parser.add_argument("--close-rcpt")
    parser.add_argument("--pipelining", action="store_true")
    parser.add_argument("--auth")
    parser.add_argument("--auth-in-clear", action="store_true")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--stall", choices=["greeting", "ehlo", "mail", "rcpt", "data", "quit"])
    parser.add_argument("--drop-in-data", action="store_true")
    parser.add_argument("--refuse-auth", action="store_true")
    parser.add_argument("--auth-mechanism", choices=["PLAIN", "LOGIN"])
    parser.add_argument("--require-fqdn-helo", action="store_true")
    parser.add_argument("--exit-with-stdin", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    state = State(args)
    state.save_stats()
    if args.starttls or args.implicit_tls:
        state.server_context()

    loop = asyncio.get_running_loop()
    server_ssl = state.server_context() if args.implicit_tls else None
    server = await loop.create_server(lambda: make_protocol(state, args.implicit_tls), args.host, args.port, ssl=server_ssl)
    port = server.sockets[0].getsockname()[1]
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    loop.add_signal_handler(signal.SIGINT, lambda: stop.done() or stop.set_result(None))
    if args.exit_with_stdin:
        def stdin_readable():
            if not os.read(sys.stdin.fileno(), 4096) and not stop.done():
                stop.set_result(None)
        loop.add_reader(sys.stdin.fileno(), stdin_readable)
    print("LISTENING %d" % port, flush=True)
    await stop
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
