# A stand-in for HylaFAX's hfaxd where no server can run: the part of its
# FTP-like client protocol that a fetch of a received fax uses (USER,
# TYPE I, PASV, SIZE, RETR recvq/NAME), serving the files of DIR/recvq on
# 127.0.0.1 at a free port, written to DIR/port. Every RETR is noted in
# DIR/fetched. Usage: python3 hfaxd_standin.py DIR
import os
import socket
import sys
import threading

folder = sys.argv[1]


def serve(conn):
    f = conn.makefile("rwb", buffering=0)

    def reply(text):
        f.write((text + "\r\n").encode())

    reply("220 stand-in hfaxd ready")
    passive = None
    while True:
        line = f.readline()
        if not line:
            break
        words = line.decode(errors="replace").strip().split(" ", 1)
        verb, arg = words[0].upper(), (words[1] if len(words) > 1 else "")
        path = os.path.join(folder, arg) if arg.startswith("recvq/") and ".." not in arg else None
        if verb == "USER":
            reply("230 User logged in")
        elif verb == "PASS":
            reply("230 User logged in")
        elif verb == "PWD":
            reply('257 "/" is the current directory')
        elif verb == "TYPE":
            reply("200 Type set")
        elif verb == "PASV":
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
            port = passive.getsockname()[1]
            reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif verb == "SIZE":
            if path and os.path.isfile(path):
                reply("213 %d" % os.path.getsize(path))
            else:
                reply("550 No such file")
        elif verb == "RETR":
            if not path or not os.path.isfile(path) or passive is None:
                reply("550 No such file")
                continue
            reply("150 Opening data connection")
            data, _ = passive.accept()
            with open(path, "rb") as fax:
                data.sendall(fax.read())
            data.close()
            passive.close()
            passive = None
            with open(os.path.join(folder, "fetched"), "a") as log:
                log.write(arg + "\n")
            reply("226 Transfer complete")
        elif verb == "QUIT":
            reply("221 Goodbye")
            break
        else:
            reply("502 Not implemented here")
    conn.close()


server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(os.path.join(folder, "port.part"), "w") as out:
    out.write("%d\n" % server.getsockname()[1])
os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
