#!/usr/bin/env python3
"""Peak memory of script runs that try to take all of it.

1. A page that never ends: a local server sends 1 GiB as a chunked answer to GetPage, which
   the download cuts at its cap (64 MB); reported is the peak resident size of the whole
   `velmaris-cli script run` process.
2. TStringList.Add in an endless loop under `velmaris-cli pascal`, which the script memory
   ceiling (1 GiB) must end; reported is the peak and the error the program ended with.

Usage: script_memory.py PATH/TO/velmaris-cli
"""
import http.server
import os
import resource
import subprocess
import sys
import tempfile
import threading

GIB = 1 << 30
CHUNK = 1 << 16


class Endless(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        line = (b"<p>" + b"x" * 60 + b"</p>\n") * (CHUNK // 68)
        head = b"%x\r\n" % len(line)
        sent = 0
        try:
            while sent < GIB:
                self.wfile.write(head + line + b"\r\n")
                sent += len(line)
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def peak_of(args, cwd):
    """Runs args and returns (peak resident MiB, exit code, last line of standard error)."""
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        err = os.open(os.path.join(cwd, "stderr.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(err, 2)
        os.execv(args[0], args)
    _, status, usage = os.wait4(pid, 0)
    with open(os.path.join(cwd, "stderr.txt"), errors="replace") as f:
        lines = [l for l in f.read().splitlines() if l.strip()]
    return usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status), lines[-1] if lines else ""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cli = os.path.abspath(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Endless)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/endless" % server.server_address[1]
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "Scripts"))
        with open(os.path.join(tmp, "Scripts", "fetch.ifs"), "w") as f:
            f.write("(*\n[Infos]\nTitle=Fetch\nGetInfo=1\n*)\nvar S: string;\nbegin\n"
                    "  S := GetPage('%s');\n  ShowMessage('got ' + IntToStr(Length(S)));\nend.\n" % url)
        subprocess.run([cli, "generate", "1", os.path.join(tmp, "one.qvr")], check=True, capture_output=True)
        peak, code, last = peak_of([cli, "script", "run", "fetch.ifs", "one.qvr", "--scripts", "Scripts", "--cache", "scripts.ini",
                                    "--prefs", "prefs.xml", "--yes", "--dry-run"], tmp)
        print("GetPage of a 1 GiB chunked answer: peak %.0f MiB, exit %d: %s" % (peak, code, last))

        with open(os.path.join(tmp, "adds.pas"), "w") as f:
            f.write("var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                    "  while True do L.Add('a line of text as a page would give it, of some length');\nend.\n")
        peak, code, last = peak_of([cli, "pascal", "adds.pas"], tmp)
        print("TStringList.Add without end: peak %.0f MiB, exit %d: %s" % (peak, code, last))
    server.shutdown()


if __name__ == "__main__":
    main()
