#!/usr/bin/env python3
"""Strangers holding a receiver's connections, for bench/hostile.sh.

  slow PORT SOURCE COUNT SECONDS   COUNT TLS connections from SOURCE (any 127.x.y.z), each sending
                                   an unauthenticated POST /v1/pair body one byte every 20 s,
                                   reconnecting whenever the receiver closes one, for SECONDS.
  big PORT SOURCE COUNT            COUNT connections at once, each sending a near-1 MiB pairing
                                   body as fast as it can; prints how many got an answer.
  hold PORT SOURCE COUNT SECONDS   a paired phone (token in TOLKA_BENCH_TOKEN) announcing COUNT
                                   files of 1 MiB and starting an upload of each on a connection
                                   of its own, one byte sent; prints how many uploads the receiver
                                   kept waiting for more (held) and how many it answered, then
                                   holds them for SECONDS.
  churn PORT SOURCE COUNT SECONDS  COUNT bare TCP connections from SOURCE, each reopened as soon
                                   as the receiver closes it (or after a second), for SECONDS;
                                   prints how many were opened.
  patient PORT SECONDS             a paired phone (TOLKA_BENCH_TOKEN) that waits 300 ms between
                                   its handshake and each request, one connection per request,
                                   for SECONDS; prints how many requests were answered.
"""
import asyncio
import os
import ssl
import sys
import time

MIB = 1024 * 1024
HEAD = "POST /v1/pair HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n"


def context():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


async def open_from(port, source):
    return await asyncio.wait_for(
        asyncio.open_connection("127.0.0.1", port, ssl=context(), local_addr=(source, 0)), 10)


async def slow_one(port, source, until, counts):
    while time.monotonic() < until:
        try:
            reader, writer = await open_from(port, source)
            counts["opened"] += 1
            writer.write(HEAD.format(1000).encode())
            while time.monotonic() < until:
                writer.write(b"x")
                await writer.drain()
                try:
                    if await asyncio.wait_for(reader.read(1), 20) == b"":
                        break
                    break  # answered: the receiver gave up on us
                except asyncio.TimeoutError:
                    pass
            writer.close()
        except (OSError, asyncio.TimeoutError, ssl.SSLError):
            counts["refused"] += 1
            await asyncio.sleep(0.2)


async def big_one(port, source, counts):
    body = b'{"secret":"' + b"s" * (1024 * 1024 - 200) + b'","device":{"id":"x","name":"x","platform":"x"}}'
    try:
        reader, writer = await open_from(port, source)
        writer.write(HEAD.format(len(body)).encode())
        writer.write(body)
        await writer.drain()
        if await asyncio.wait_for(reader.read(12), 30):
            counts["answered"] += 1
        writer.close()
    except (OSError, asyncio.TimeoutError, ssl.SSLError):
        counts["refused"] += 1


def authorized(head):
    return head.replace("\r\n\r\n", "\r\nAuthorization: Bearer " + os.environ["TOLKA_BENCH_TOKEN"] + "\r\n\r\n")


async def status_of(reader, seconds):
    """The status of the answer that arrives within SECONDS; 0 for a close without one."""
    line = await asyncio.wait_for(reader.readline(), seconds)
    return int(line.split()[1]) if line.startswith(b"HTTP/1.1 ") else 0


async def hold_upload(port, source, transfer, index, counts, writers, opening):
    head = authorized(f"PUT /v1/transfers/{transfer}/files/f{index}?offset=0 HTTP/1.1\r\nHost: bench\r\n"
                      f"Content-Length: {MIB}\r\n\r\n")
    try:
        # A few at a time, as a phone's connection pool opens them: what stops it is then its
        # own share, not the strangers' limit on one address.
        async with opening:
            reader, writer = await open_from(port, source)
            writers.append(writer)
            writer.write(head.encode() + b"x")
            await writer.drain()
        status = await status_of(reader, 3)
        counts[f"answered {status}"] = counts.get(f"answered {status}", 0) + 1
    except asyncio.TimeoutError:
        counts["held"] += 1
    except (OSError, ssl.SSLError):
        counts["refused"] += 1


async def hold(port, source, count, seconds):
    transfer = f"hold-{int(time.time() * 1000)}"
    files = ",".join(f'{{"id":"f{i}","name":"held-{i}.bin","size":{MIB}}}' for i in range(count))
    body = f'{{"files":[{files}]}}'.encode()
    reader, writer = await open_from(port, source)
    writer.write(authorized(f"PUT /v1/transfers/{transfer} HTTP/1.1\r\nHost: bench\r\n"
                           f"Content-Length: {len(body)}\r\n\r\n").encode() + body)
    if await status_of(reader, 30) != 200:
        raise SystemExit("hold: the manifest was not accepted")
    writer.close()
    counts = {"held": 0, "refused": 0}
    writers = []
    opening = asyncio.Semaphore(8)
    await asyncio.gather(*(hold_upload(port, source, transfer, i, counts, writers, opening) for i in range(count)))
    print(" ".join(f"{k}={v}" for k, v in counts.items()), flush=True)
    await asyncio.sleep(seconds)
    for writer in writers:
        writer.close()


async def churn_one(port, source, until, counts):
    while time.monotonic() < until:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0)), 5)
            counts["opened"] += 1
            try:
                await asyncio.wait_for(reader.read(1), 1)
            except asyncio.TimeoutError:
                pass
            writer.close()
        except (OSError, asyncio.TimeoutError):
            counts["refused"] += 1
            await asyncio.sleep(0.01)


async def patient(port, seconds):
    until = time.monotonic() + seconds
    counts = {"answered": 0, "asked": 0}
    while time.monotonic() < until:
        counts["asked"] += 1
        try:
            reader, writer = await open_from(port, "127.0.0.1")
            await asyncio.sleep(0.3)
            writer.write(authorized(f"DELETE /v1/transfers/patient-{counts['asked']:08d} HTTP/1.1\r\n"
                                    "Host: bench\r\n\r\n").encode())
            if await status_of(reader, 10) == 204:
                counts["answered"] += 1
            writer.close()
        except (OSError, asyncio.TimeoutError, ssl.SSLError, ValueError, IndexError):
            pass
    print(" ".join(f"{k}={v}" for k, v in counts.items()), flush=True)


async def main(argv):
    if argv[0] == "patient":
        return await patient(int(argv[1]), float(argv[2]))
    mode, port, source, count = argv[0], int(argv[1]), argv[2], int(argv[3])
    if mode == "hold":
        return await hold(port, source, count, float(argv[4]))
    counts = {"opened": 0, "refused": 0, "answered": 0}
    if mode == "churn":
        until = time.monotonic() + float(argv[4])
        await asyncio.gather(*(churn_one(port, source, until, counts) for _ in range(count)))
    elif mode == "slow":
        until = time.monotonic() + float(argv[4])
        await asyncio.gather(*(slow_one(port, source, until, counts) for _ in range(count)))
    else:
        await asyncio.gather(*(big_one(port, source, counts) for _ in range(count)))
    print(" ".join(f"{k}={v}" for k, v in counts.items()), flush=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))
