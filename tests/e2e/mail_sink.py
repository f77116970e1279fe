# An SMTP sink on 127.0.0.1 for the mail tests: every message it is given
# is kept whole as DIR/mail-NNN.eml (with its envelope in .rcpt), written
# beside and renamed so that a test never reads half of one. The port it
# listens on (a free one) goes to DIR/port. Usage: python3 mail_sink.py DIR
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Keep:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "mail-%03d.eml" % self.count)
        with open(path + ".rcpt", "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("to %s\n" % rcpt)
        with open(path + ".part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(path + ".part", path)
        return "250 Message accepted"


async def main(folder):
    loop = asyncio.get_running_loop()
    handler = Keep(folder)
    server = await loop.create_server(lambda: SMTP(handler), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(folder, "port.part"), "w") as f:
        f.write("%d\n" % port)
    os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
    await asyncio.Event().wait()


asyncio.run(main(sys.argv[1]))
