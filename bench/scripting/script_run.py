#!/usr/bin/env python3
"""Time per game of a 500-game `velmaris-cli script run` of the shipped Steam script against a
local server that answers at once with the Steam store's documented JSON (a search with one
match, the details of a game with every field, a small cover).

Three runs over the same catalog, each the median of REPEAT runs:
1. an empty script: the run itself (catalog load and save, compile, a working copy and the
   review per game);
2. a script that only fetches the same two pages and the cover: adds the requests over the
   loopback connection;
3. steam.ifs: adds what the script does with the answers (JSON, fields, the picture).
The run's own overhead per game is (3) - (2) plus (1); the network's share is (2) - (1).

Usage: script_run.py PATH/TO/velmaris-cli [GAMES]
"""
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPEAT = 3
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "data", "scripting", "steam")
JPEG = b"\xff\xd8\xff\xe1\x00\x18Exif\x00\x00" + b"j" * 2000


class Store(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    search = b""
    details = b""

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/api/storesearch/"):
            self.answer(Store.search, "application/json; charset=utf-8")
        elif self.path.startswith("/api/appdetails"):
            self.answer(Store.details, "application/json; charset=utf-8")
        elif self.path.endswith(".jpg") or ".jpg?" in self.path:
            self.answer(JPEG, "image/jpeg")
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


FETCH_ONLY = """(*
[Infos]
Title=Fetch only
GetInfo=1
*)
var S: string;
begin
  S := GetPage('%(base)s/api/storesearch/?term=' + URLEncode(GetField(fieldOriginalTitle)) + '&l=english&cc=US');
  S := GetPage('%(base)s/api/appdetails?appids=400&l=english');
  GetPicture('%(base)s/store_item_assets/steam/apps/400/library_600x900.jpg');
end.
"""

EMPTY = """(*
[Infos]
Title=Empty
GetInfo=1
*)
begin
end.
"""


def median_seconds(cli, script, catalog, work):
    times = []
    for _ in range(REPEAT):
        shutil.copy(catalog, os.path.join(work, "run.qvr"))
        start = time.perf_counter()
        subprocess.run([cli, "script", "run", script, "run.qvr", "--scripts", "Scripts", "--cache", "scripts.ini", "--prefs", "prefs.xml",
                        "--yes", "--games", "all"], cwd=work, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    cli = os.path.abspath(sys.argv[1])
    games = int(sys.argv[2]) if len(sys.argv) == 3 else 500
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Store)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    with open(os.path.join(FIXTURES, "search.json"), "rb") as f:
        # One match: no pick list.
        found = json.load(f)
        Store.search = json.dumps({"total": 1, "items": found["items"][:1]}).encode()
    with open(os.path.join(FIXTURES, "app-full.json"), "rb") as f:
        Store.details = f.read().replace(b"SERVER", base.encode())

    with tempfile.TemporaryDirectory() as work:
        scripts = os.path.join(work, "Scripts")
        os.mkdir(scripts)
        shutil.copy(os.path.join(ROOT, "data", "Scripts", "steam.ifs"), scripts)
        with open(os.path.join(scripts, "fetch.ifs"), "w") as f:
            f.write(FETCH_ONLY % {"base": base})
        with open(os.path.join(scripts, "empty.ifs"), "w") as f:
            f.write(EMPTY)
        with open(os.path.join(work, "scripts.ini"), "w") as f:
            f.write("[steam.ifs]\nStatic.Server=%s\n" % base)
        catalog = os.path.join(work, "games.qvr")
        subprocess.run([cli, "generate", str(games), catalog, "--seed", "7"], check=True, capture_output=True)

        empty = median_seconds(cli, "empty.ifs", catalog, work)
        fetch = median_seconds(cli, "fetch.ifs", catalog, work)
        steam = median_seconds(cli, "steam.ifs", catalog, work)
    per = lambda s: s / games * 1000
    print("%d games, median of %d runs" % (games, REPEAT))
    print("  empty script:        %7.2f s  %6.2f ms/game  (the run: load, compile, copy, apply, save)" % (empty, per(empty)))
    print("  fetch only:          %7.2f s  %6.2f ms/game  (+ 2 pages and a cover over loopback)" % (fetch, per(fetch)))
    print("  steam.ifs:           %7.2f s  %6.2f ms/game" % (steam, per(steam)))
    print("  requests (2 - 1):    %7.2f ms/game" % (per(fetch) - per(empty)))
    print("  script work (3 - 2): %7.2f ms/game" % (per(steam) - per(fetch)))
    print("  own overhead per game without the network: %.2f ms" % (per(steam) - per(fetch) + per(empty)))


if __name__ == "__main__":
    main()
