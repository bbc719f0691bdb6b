#!/usr/bin/python3
"""A Secret Service that takes every call and never answers, for the test of a
keyring that hangs: silent_secrets.py LOGFILE

It owns org.freedesktop.secrets on the session bus (DBUS_SESSION_BUS_ADDRESS),
prints "READY" once it does, appends the member name of every method call it
receives to LOGFILE (one a line), and ends when its standard input closes.
"""

import sys
import threading

from gi.repository import Gio, GLib

log_path = sys.argv[1]
lock = threading.Lock()


def swallow(connection, message, incoming, user_data):
    # Every call that reaches us is meant for the service (clients may address
    # it by its unique name).
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        with lock, open(log_path, "a", encoding="utf-8") as log:
            log.write(message.get_member() + "\n")
        return None  # dropped: no reply, ever
    return message


loop = GLib.MainLoop()
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.add_filter(swallow, None)


def owned(*_):
    print("READY", flush=True)


Gio.bus_own_name_on_connection(bus, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  lambda *_: (sys.stdin.buffer.read1(4096) and True) or loop.quit())
loop.run()
