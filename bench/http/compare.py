#!/usr/bin/env python3
"""1,000 sequential GETs of a small page: THttpClient (one instance) against one curl process
with all 1,000 addresses, alternating the two sides round by round. Both clients and the
server run on the same core (taskset), so no cross-core wake-ups blur the figures.

  compare.py GET_TEXT_BENCH URL ROUNDS CORE
"""
import statistics
import subprocess
import sys
import time

COUNT = 1000


def main():
    bench, url, rounds, core = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    ours, curl = [], []
    curl_cmd = ["taskset", "-c", core, "curl", "-s"] + [url] * COUNT
    for r in range(rounds + 1):  # round 0 warms up and is dropped
        for side in (("ours", "curl") if r % 2 == 0 else ("curl", "ours")):
            if side == "ours":
                out = subprocess.run(["taskset", "-c", core, bench, url, str(COUNT)],
                                     capture_output=True, text=True, check=True)
                t = int(out.stdout.strip()) / 1e6
                if r:
                    ours.append(t)
            else:
                start = time.perf_counter()
                subprocess.run(curl_cmd, stdout=subprocess.DEVNULL, check=True)
                if r:
                    curl.append(time.perf_counter() - start)
    mo, mc = statistics.median(ours), statistics.median(curl)
    print("%d sequential GETs of %s, median of %d rounds, pinned to core %s" % (COUNT, url, rounds, core))
    print("    THttpClient  %8.1f ms  (%.1f us a request)" % (mo * 1000, mo * 1e6 / COUNT))
    print("    curl         %8.1f ms  (%.1f us a request)" % (mc * 1000, mc * 1e6 / COUNT))
    print("    ratio THttpClient/curl %.2f" % (mo / mc))


if __name__ == "__main__":
    main()
